#pragma once

#include "foundation/HttpDownload.h"
#include "foundation/Task.h"
#include "online/FetchKitDemoTask.h"

namespace FetchKitDemo
{
// Waits in the queue until the demo audio has arrived, then decodes it.
class DownloadTaskWaiting : public async::Task<DownloadTaskWaiting, Result>,
                            public async::Restricted,
                            public async::Conditional
{
public:
    DownloadTaskWaiting (async::Context* context, const juce::String& kitId,
                         http::DownloadResult<juce::MemoryBlock>&& download, Completion callback);
    ~DownloadTaskWaiting() override;

    bool isReady() override;
    void run() override;

    // Decodes demo audio with the formats this system reads. Files whose header claims no
    // frames, too many frames or an unlikely channel count are refused before anything is
    // allocated for them.
    static std::error_code decode (juce::MemoryBlock&& bytes, Result& result);

    static constexpr int maxChannels = 8;
    static constexpr juce::int64 maxSamples = 64ll * 1024 * 1024; // frames x channels

private:
    http::DownloadResult<juce::MemoryBlock> download;
};
} // namespace FetchKitDemo
