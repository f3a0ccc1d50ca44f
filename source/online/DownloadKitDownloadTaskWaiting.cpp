#include "online/DownloadKitDownloadTaskWaiting.h"

#include "content/SampleKitManager.h"
#include "online/DownloadFileWriter.h"

namespace DownloadKit
{
DownloadTaskWaiting::DownloadTaskWaiting (async::Context* taskContext, std::shared_ptr<Options> opts,
                                          http::DownloadResult<juce::File>&& transfer, const juce::String& text, Completion callback)
    : async::Task<DownloadTaskWaiting, void> (taskContext, "DownloadKit", "DownloadWaiting-" + opts->kitId.toStdString(), std::move (callback)),
      options (std::move (opts)),
      result (std::move (transfer)),
      metadata (text)
{
}

bool DownloadTaskWaiting::isReady()
{
    if (! result.finished.valid())
        return true;
    if (result.finished.wait_for (std::chrono::milliseconds (0)) == std::future_status::ready)
        return true;
    return cancelled.load();
}

void DownloadTaskWaiting::run()
{
    if (cancelled.load())
    {
        if (result.download != nullptr)
            result.download->cancel();
        postCancelled();
        return;
    }

    auto* transfer = dynamic_cast<http::StreamDownloadTaskBase<juce::File>*> (result.download.get());
    if (! http::takeFinishedValue (result, 0) || transfer == nullptr || transfer->hasFailed())
    {
        postError (make_error_code (TaskErrorCode::DownloadFailed));
        return;
    }

    if (cancelled.load())
    {
        postCancelled();
        return;
    }

    auto& manager = *options->manager;
    manager.getKitsDirectory().createDirectory();

    if (! DownloadFileWriter::writePair (result.download->getResult(), manager.getKitFile (options->kitId),
                                         metadata, manager.getMetaFile (options->kitId)))
    {
        postError (make_error_code (TaskErrorCode::DiskWriteFailed));
        return;
    }

    if (options->rescan)
        manager.scan();

    // The set is installed whatever becomes of its artwork.
    manager.downloadArtwork (options->kitId.toStdString());
    postResult();
}
} // namespace DownloadKit
