#include "online/DownloadMoodDownloadTaskWaiting.h"

#include "content/MoodKitManager.h"
#include "online/ContentDownloadSteps.h"

namespace DownloadMood
{
DownloadTaskWaiting::DownloadTaskWaiting (async::Context* taskContext, std::shared_ptr<Options> opts,
                                          http::DownloadResult<juce::File>&& transfer, const juce::String& text, Completion callback)
    : async::Task<DownloadTaskWaiting, void> (taskContext, "DownloadMood", "DownloadWaiting-" + opts->moodId.toStdString(), std::move (callback)),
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
    const auto moodFile = manager.getMoodFile (options->moodId);
    if (! ContentDownloadSteps::install (*this, result, metadata,
                                         { moodFile.getParentDirectory(), moodFile, manager.getMoodMetaFile (options->moodId) }))
        return;

    if (options->rescan)
        manager.scan();
    postResult();
}
} // namespace DownloadMood
