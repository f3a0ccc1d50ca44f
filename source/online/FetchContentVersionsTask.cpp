/*
 * A single request for the service's version document. HTTP failures are mapped through
 * HttpTaskErrors::forRequest, and a void or undefined body becomes NoContentAvailable. Otherwise
 * the body is posted as the result unless the task was cancelled.
 */
#include "online/FetchContentVersionsTask.h"

#include "foundation/Http.h"
#include "online/HttpTaskErrors.h"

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
        const auto failure = HttpTaskErrors::forRequest (response.error, response.statusCode);
        postError (failure.code, failure.message);
        return;
    }

    if (response.body.isVoid() || response.body.isUndefined())
    {
        postError (make_error_code (TaskErrorCode::NoContentAvailable));
        return;
    }

    // Cancellation is checked only once the request has returned, so a cancel during the request
    // still waits for it and then drops the body.
    if (cancelled.load())
        postCancelled();
    else
        postResult (response.body);
}
} // namespace FetchContentVersions
