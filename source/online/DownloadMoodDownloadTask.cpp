/*
 * Second step of a mood download. run starts the archive's transfer and maps any HTTP failure
 * through HttpTaskErrors::forDownload. Otherwise it hands the transfer and the metadata to
 * DownloadTaskWaiting. Unlike a set, there is no free-space check.
 */
#include "online/DownloadMoodDownloadTask.h"

#include "foundation/Http.h"
#include "online/DownloadMoodDownloadTaskWaiting.h"
#include "online/HttpTaskErrors.h"

namespace DownloadMood
{
DownloadTask::DownloadTask (async::Context* taskContext, std::shared_ptr<Options> opts, const juce::String& text, Completion callback)
    : async::Task<DownloadTask, void> (taskContext, "DownloadMood", "Download-" + opts->moodId.toStdString(), std::move (callback)),
      options (std::move (opts)),
      metadata (text)
{
}

void DownloadTask::run()
{
    // No progress callback is given, so a mood download reports no progress.
    auto result = http::downloadMood (options->moodId, nullptr);
    if (result.error)
    {
        const auto failure = HttpTaskErrors::forDownload (result.error, result.statusCode);
        postError (failure.code, failure.message);
        return;
    }

    handOverTo<DownloadTaskWaiting> (options, std::move (result), metadata);
}
} // namespace DownloadMood
