#include "online/DownloadKitDownloadTaskWaiting.h"

#include "content/SampleKitManager.h"
#include "online/ContentDownloadSteps.h"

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
    return ContentDownloadSteps::isTransferEnded (result, cancelled);
}

void DownloadTaskWaiting::run()
{
    if (! ContentDownloadSteps::takeFinishedTransfer (*this, result))
        return;

    auto& manager = *options->manager;
    if (! ContentDownloadSteps::install (*this, result, metadata,
                                         { manager.getKitsDirectory(), manager.getKitFile (options->kitId),
                                           manager.getMetaFile (options->kitId) }))
        return;

    if (options->rescan)
        manager.scan();

    // The set is installed whatever becomes of its artwork.
    manager.downloadArtwork (options->kitId.toStdString());
    postResult();
}
} // namespace DownloadKit
