#include "online/DownloadKitTask.h"

#include "content/ContentId.h"
#include "content/SampleKitReader.h"
#include "foundation/Http.h"
#include "online/DownloadKitDownloadTask.h"

namespace DownloadKit
{
Task::Task (async::Context* taskContext, std::shared_ptr<Options> opts, Completion callback)
    : async::Task<Task, void> (taskContext, "DownloadKit", "FetchMetadata-" + opts->kitId.toStdString(), std::move (callback)),
      options (std::move (opts))
{
}

void Task::run()
{
    // The id names files in the download folder: refuse it before any request or file work.
    if (! content::ContentId::isSafe (options->kitId.toStdString()))
    {
        postError (make_error_code (TaskErrorCode::RequestFailed), "Invalid set id");
        return;
    }

    const auto response = http::fetchKitMetadata (options->kitId);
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
    if (! samplekit::validateKitMetadata (response.body.toStdString(), error))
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
} // namespace DownloadKit
