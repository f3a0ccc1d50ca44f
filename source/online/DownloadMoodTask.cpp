/*
 * First step of a mood download. run fetches the mood's metadata text and checks it with
 * validateMoodMetadata. Only when a value comes back does it hand the text to DownloadTask.
 */
#include "online/DownloadMoodTask.h"

#include "content/MoodKitReader.h"
#include "foundation/Http.h"
#include "online/ContentDownloadSteps.h"
#include "online/DownloadMoodDownloadTask.h"

namespace DownloadMood
{
Task::Task (async::Context* taskContext, std::shared_ptr<Options> opts, Completion callback)
    : async::Task<Task, void> (taskContext, "DownloadMood", "FetchMetadata-" + opts->moodId.toStdString(), std::move (callback)),
      options (std::move (opts))
{
}

void Task::run()
{
    const auto metadata = ContentDownloadSteps::fetchValidMetadata (*this, options->moodId, "Invalid mood id",
                                                                    http::fetchMoodMetadata, moodkit::validateMoodMetadata);
    if (metadata.has_value())
        handOverTo<DownloadTask> (options, *metadata);
}
} // namespace DownloadMood
