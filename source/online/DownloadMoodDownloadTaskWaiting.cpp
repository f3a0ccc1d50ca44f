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

void DownloadTaskWaiting::install()
{
    auto& manager = *options->manager;
    const auto moodFile = manager.getMoodFile (options->moodId);
    if (! writeFiles (moodFile.getParentDirectory(), moodFile, manager.getMoodMetaFile (options->moodId)))
        return;

    if (options->rescan)
        manager.scan();
    postResult();
}
} // namespace DownloadMood
