#pragma once

#include "foundation/HttpDownload.h"
#include "foundation/Task.h"
#include "online/ContentTransferWaitingTask.h"
#include "online/DownloadMoodTask.h"

namespace DownloadMood
{
// Last step: waits in the queue until the transfer has ended, then puts the mood's two files
// into the library and rescans it.
class DownloadTaskWaiting : public ContentTransferWaitingTask<DownloadTaskWaiting, Options>
{
public:
    DownloadTaskWaiting (async::Context* context, std::shared_ptr<Options> options,
                         http::DownloadResult<juce::File>&& result, const juce::String& metadata, Completion callback);

private:
    friend class ContentTransferWaitingTask<DownloadTaskWaiting, Options>;
    void install (const juce::File& folder);
};
} // namespace DownloadMood
