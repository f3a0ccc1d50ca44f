#pragma once

#include "foundation/Task.h"
#include "online/DownloadKitTask.h"

#include <cstdint>

namespace DownloadKit
{
// Second step: starts the archive's transfer into a temporary file with throttled progress and
// refuses when the download folder's volume is too full.
class DownloadTask : public async::Task<DownloadTask, void>,
                     public async::Restricted
{
public:
    DownloadTask (async::Context* context, std::shared_ptr<Options> options, const juce::String& metadata, Completion callback);

    void run() override;

    // Passes a progress report on only at every step of total / steps (integer division), so
    // a set gives about `steps` events however many chunks it arrives in. Called on the
    // download's own thread only.
    class ProgressThrottle
    {
    public:
        ProgressThrottle (std::function<void (long long, long long)> target, int steps);
        void operator() (unsigned long current, unsigned long total);

    private:
        std::function<void (long long, long long)> target;
        std::uint64_t steps;
        std::uint64_t passed = 0;
    };

private:
    std::shared_ptr<Options> options;
    const juce::String metadata;
};
} // namespace DownloadKit
