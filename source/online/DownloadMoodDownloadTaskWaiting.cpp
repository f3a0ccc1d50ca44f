/*
 * Last step of a mood download. install writes the mood archive and its metadata, using the names
 * the manager gives for the mood id. They go into `folder` when it is not empty, else beside the
 * mood file's current location. It rescans only when asked, then posts the result.
 */
#include "online/DownloadMoodDownloadTaskWaiting.h"

#include "content/MoodKitManager.h"

namespace DownloadMood
{
DownloadTaskWaiting::DownloadTaskWaiting (async::Context* taskContext, std::shared_ptr<Options> opts,
                                          http::DownloadResult<juce::File>&& transfer, const juce::String& text, Completion callback)
    : ContentTransferWaitingTask (taskContext, "DownloadMood", "DownloadWaiting-" + opts->moodId.toStdString(),
                                  opts, std::move (transfer), text, std::move (callback))
{
}

void DownloadTaskWaiting::install (const juce::File& folder)
{
    auto& manager = *options->manager;
    const auto moodFile = manager.getMoodFile (options->moodId);
    const auto metaFile = manager.getMoodMetaFile (options->moodId);
    // Unlike sets, the fallback is the mood file's own parent folder; an empty moodFile is caught
    // by the check that follows.
    const auto into = folder != juce::File() ? folder : moodFile.getParentDirectory();
    if (moodFile == juce::File() || metaFile == juce::File())
    {
        postError (make_error_code (TaskErrorCode::DiskWriteFailed));
        return;
    }
    // When writeFiles fails, nothing further happens here: no rescan and no result.
    if (! writeFiles (into, into.getChildFile (moodFile.getFileName()), into.getChildFile (metaFile.getFileName())))
        return;

    if (options->rescan)
        manager.scan();
    postResult();
}
} // namespace DownloadMood
