#pragma once

#include "foundation/Task.h"
#include "online/DownloadMoodTask.h"

namespace DownloadMood
{
// Second step: starts the mood archive's transfer into a temporary file.
class DownloadTask : public async::Task<DownloadTask, void>
{
public:
    DownloadTask (async::Context* context, std::shared_ptr<Options> options, const juce::String& metadata, Completion callback);

    void run() override;

private:
    std::shared_ptr<Options> options;
    const juce::String metadata;
};
} // namespace DownloadMood
