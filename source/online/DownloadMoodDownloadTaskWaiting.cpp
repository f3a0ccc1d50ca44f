#include "online/DownloadMoodDownloadTaskWaiting.h"

#include "content/MoodKitManager.h"
#include "online/DownloadFileWriter.h"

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
    const auto moodFile = manager.getMoodFile (options->moodId);
    moodFile.getParentDirectory().createDirectory();

    if (! DownloadFileWriter::writePair (result.download->getResult(), moodFile,
                                         metadata, manager.getMoodMetaFile (options->moodId)))
    {
        postError (make_error_code (TaskErrorCode::DiskWriteFailed));
        return;
    }

    if (options->rescan)
        manager.scan();
    postResult();
}
} // namespace DownloadMood
