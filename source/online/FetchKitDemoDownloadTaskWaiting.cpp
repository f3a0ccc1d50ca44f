/*
 * Waits for a demo transfer held in memory and decodes it into a float audio buffer. isReady lets
 * the queue run the task once the transfer's future is ready or invalid, or the task is cancelled.
 * run takes the bytes, decodes them with the basic formats and checks the channel, frame and
 * sample-rate bounds. It then posts the buffer with its rate, and the destructor cancels any
 * transfer still held.
 */
#include "online/FetchKitDemoDownloadTaskWaiting.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace FetchKitDemo
{
DownloadTaskWaiting::DownloadTaskWaiting (async::Context* taskContext, const juce::String& kitId,
                                          http::DownloadResult<juce::MemoryBlock>&& transfer, Completion callback)
    : async::Task<DownloadTaskWaiting, Result> (taskContext, "FetchKitDemo", "DownloadWaiting-" + kitId.toStdString(), std::move (callback)),
      download (std::move (transfer))
{
}

DownloadTaskWaiting::~DownloadTaskWaiting()
{
    if (download.download != nullptr)
        download.download->cancel();
}

bool DownloadTaskWaiting::isReady()
{
    // An invalid future means there is nothing to wait for; run then reports the failure.
    if (! download.finished.valid())
        return true;
    if (download.finished.wait_for (std::chrono::milliseconds (0)) == std::future_status::ready)
        return true;
    return cancelled.load();
}

std::error_code DownloadTaskWaiting::decode (juce::MemoryBlock&& bytes, Result& result)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (std::move (bytes))));
    if (reader == nullptr)
        return make_error_code (TaskErrorCode::AudioReaderFailed);

    const auto channels = (int) reader->numChannels;
    const auto frames = reader->lengthInSamples;
    // Comparing frames with maxSamples / channels keeps channels × frames within maxSamples
    // without multiplying. A NaN sample rate also fails here, because !(rate > 0) holds for it.
    if (channels < 1 || channels > maxChannels || frames < 1 || frames > maxSamples / channels
        || ! (reader->sampleRate > 0.0) || reader->sampleRate > 1.0e6)
        return make_error_code (TaskErrorCode::AudioReaderFailed);

    auto buffer = std::make_unique<juce::AudioBuffer<float>> (channels, (int) frames);
    if (! reader->read (buffer.get(), 0, (int) frames, 0, true, true))
        return make_error_code (TaskErrorCode::AudioReaderFailed);

    result = Result (std::move (buffer), reader->sampleRate);
    return {};
}

void DownloadTaskWaiting::run()
{
    if (cancelled.load())
    {
        if (download.download != nullptr)
            download.download->cancel();
        postCancelled();
        return;
    }

    auto* transfer = dynamic_cast<http::StreamDownloadTaskBase<juce::MemoryBlock>*> (download.download.get());
    // A zero timeout only takes a value that is already there; an unfinished or failed transfer is
    // reported as a demo download failure.
    if (! http::takeFinishedValue (download, 0) || transfer == nullptr || transfer->hasFailed())
    {
        postError (make_error_code (TaskErrorCode::AudioDemoDownloadFailed));
        return;
    }

    Result result;
    if (const auto error = decode (std::move (download.download->getResult()), result))
    {
        postError (error);
        return;
    }

    // Checked again after decoding, which may take a while, so a cancel during decoding drops the
    // buffer.
    if (cancelled.load())
        postCancelled();
    else
        postResult (std::move (result.buffer), result.sampleRate);
}
} // namespace FetchKitDemo
