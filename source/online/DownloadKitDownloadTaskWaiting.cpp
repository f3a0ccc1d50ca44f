#include "online/DownloadKitDownloadTaskWaiting.h"

#include "content/SampleKitManager.h"

namespace DownloadKit
{
DownloadTaskWaiting::DownloadTaskWaiting (async::Context* taskContext, std::shared_ptr<Options> opts,
                                          http::DownloadResult<juce::File>&& transfer, const juce::String& text, Completion callback)
    : ContentTransferWaitingTask (taskContext, "DownloadKit", "DownloadWaiting-" + opts->kitId.toStdString(),
                                  opts, std::move (transfer), text, std::move (callback))
{
}

void DownloadTaskWaiting::install()
{
    auto& manager = *options->manager;
    if (! writeFiles (manager.getKitsDirectory(), manager.getKitFile (options->kitId), manager.getMetaFile (options->kitId)))
        return;

    if (options->rescan)
        manager.scan();

    // The set is installed whatever becomes of its artwork.
    manager.downloadArtwork (options->kitId.toStdString());
    postResult();
}
} // namespace DownloadKit
