#pragma once

#include "foundation/HttpDownload.h"
#include "foundation/Task.h"
#include "online/ContentTransferWaitingTask.h"
#include "online/DownloadKitTask.h"

namespace DownloadKit
{
// Last step: waits in the queue, without a pool thread, until the transfer has ended; then
// puts the set's two files into the library, rescans it and asks for the set's artwork.
class DownloadTaskWaiting : public ContentTransferWaitingTask<DownloadTaskWaiting, Options>
{
public:
    DownloadTaskWaiting (async::Context* context, std::shared_ptr<Options> options,
                         http::DownloadResult<juce::File>&& result, const juce::String& metadata, Completion callback);

private:
    friend class ContentTransferWaitingTask<DownloadTaskWaiting, Options>;
    void install (const juce::File& folder);
};
} // namespace DownloadKit
