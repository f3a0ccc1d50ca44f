/*
 * Last step of a set download. install writes the archive and the metadata, using the file names
 * the manager gives for the set id. They go into `folder` when it is not empty, else into the kits
 * directory. On success it optionally rescans the library, asks for the set's artwork and posts
 * the result.
 */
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

void DownloadTaskWaiting::install (const juce::File& folder)
{
    auto& manager = *options->manager;
    const auto kitFile = manager.getKitFile (options->kitId);
    const auto metaFile = manager.getMetaFile (options->kitId);
    const auto into = folder != juce::File() ? folder : manager.getKitsDirectory();
    // An empty file from the manager means it has no name for this id; this is reported as a write
    // failure before anything is written.
    if (kitFile == juce::File() || metaFile == juce::File())
    {
        postError (make_error_code (TaskErrorCode::DiskWriteFailed));
        return;
    }
    // When writeFiles fails, nothing further happens here: no rescan, no artwork request and no
    // result.
    if (! writeFiles (into, into.getChildFile (kitFile.getFileName()), into.getChildFile (metaFile.getFileName())))
        return;

    if (options->rescan)
        manager.scan();

    // The set is installed whatever becomes of its artwork.
    manager.downloadArtwork (options->kitId.toStdString());
    postResult();
}
} // namespace DownloadKit
