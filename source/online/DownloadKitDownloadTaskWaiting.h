#pragma once

#include "foundation/HttpDownload.h"
#include "foundation/Task.h"
#include "online/DownloadKitTask.h"

namespace DownloadKit
{
// Last step: waits in the queue, without a pool thread, until the transfer has ended; then
// puts the set's two files into the library, rescans it and asks for the set's artwork.
class DownloadTaskWaiting : public async::Task<DownloadTaskWaiting, void>,
                            public async::Restricted,
                            public async::Conditional
{
public:
    DownloadTaskWaiting (async::Context* context, std::shared_ptr<Options> options,
                         http::DownloadResult<juce::File>&& result, const juce::String& metadata, Completion callback);

    bool isReady() override;
    void run() override;

private:
    std::shared_ptr<Options> options;
    http::DownloadResult<juce::File> result;
    const juce::String metadata;
};
} // namespace DownloadKit
