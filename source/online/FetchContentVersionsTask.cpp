#include "online/FetchContentVersionsTask.h"

#include "foundation/Http.h"

namespace FetchContentVersions
{
Task::Task (async::Context* taskContext, Completion callback)
    : async::Task<Task, juce::var> (taskContext, "FetchContentVersions", "FetchContentVersions", std::move (callback))
{
}

void Task::run()
{
    const auto response = http::fetchContentVersions();
    if (response.error)
    {
        if (response.error == http::make_error_code (http::ErrorCode::ConnectionFailed))
            postError (make_error_code (TaskErrorCode::ConnectionFailed), response.error.message());
        else if (response.error == http::make_error_code (http::ErrorCode::JsonParsingFailed))
            postError (make_error_code (TaskErrorCode::ParseResponseFailed), response.error.message());
        else
            postError (make_error_code (TaskErrorCode::RequestFailed), http::statusCodeToString (response.statusCode));
        return;
    }

    if (response.body.isVoid() || response.body.isUndefined())
    {
        postError (make_error_code (TaskErrorCode::NoContentAvailable));
        return;
    }

    if (cancelled.load())
        postCancelled();
    else
        postResult (response.body);
}
} // namespace FetchContentVersions
