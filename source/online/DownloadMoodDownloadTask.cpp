#include "online/DownloadMoodDownloadTask.h"

#include "foundation/Http.h"
#include "online/DownloadMoodDownloadTaskWaiting.h"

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
    auto result = http::downloadMood (options->moodId, nullptr);
    if (result.error)
    {
        if (result.error == http::make_error_code (http::ErrorCode::ConnectionFailed))
            postError (make_error_code (TaskErrorCode::DownloadConnectionFailed), "Connection failed");
        else if (result.error == http::make_error_code (http::ErrorCode::NoContentLength))
            postError (make_error_code (TaskErrorCode::DownloadNoContentLength), "No content length");
        else
            postError (make_error_code (TaskErrorCode::DownloadRequestFailed), http::statusCodeToString (result.statusCode));
        return;
    }

    handOverTo<DownloadTaskWaiting> (options, std::move (result), metadata);
}
} // namespace DownloadMood
