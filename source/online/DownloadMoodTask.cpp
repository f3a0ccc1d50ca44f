#include "online/DownloadMoodTask.h"

#include "content/ContentId.h"
#include "content/MoodKitReader.h"
#include "foundation/Http.h"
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
    // The id names files in the download folder: refuse it before any request or file work.
    if (! content::ContentId::isSafe (options->moodId.toStdString()))
    {
        postError (make_error_code (TaskErrorCode::RequestFailed), "Invalid mood id");
        return;
    }

    const auto response = http::fetchMoodMetadata (options->moodId);
    if (response.error)
    {
        if (response.error == http::make_error_code (http::ErrorCode::ConnectionFailed))
            postError (make_error_code (TaskErrorCode::ConnectionFailed), "Connection failed");
        else
            postError (make_error_code (TaskErrorCode::RequestFailed), http::statusCodeToString (response.statusCode));
        return;
    }

    if (cancelled.load())
    {
        postCancelled();
        return;
    }

    std::string error;
    if (! moodkit::validateMoodMetadata (response.body.toStdString(), error))
    {
        postError (make_error_code (TaskErrorCode::JsonValidationFailed), error);
        return;
    }

    if (cancelled.load())
    {
        postCancelled();
        return;
    }

    handOverTo<DownloadTask> (options, response.body);
}
} // namespace DownloadMood
