#pragma once

#include "content/ContentId.h"
#include "foundation/Task.h"

#include <juce_core/juce_core.h>
#include <optional>
#include <system_error>
#include <utility>

// How a task reports a failed service request, kept in one place so that every task posts the
// same failure with the same code and text.
namespace HttpTaskErrors
{
// A JSON or text request: connection lost, unreadable answer, or any other refusal (its status).
async::ErrorResult forRequest (const std::error_code& error, int statusCode);

// The start of an archive transfer: connection lost, no length given, or any other refusal.
async::ErrorResult forDownload (const std::error_code& error, int statusCode);

// A task's request for one id: refuses an id that cannot name a file (nothing is sent), posts the
// request's failure (even when the task was cancelled meanwhile), then posts Cancelled when the
// task was cancelled. Answers the body when the task may go on; nothing when it has posted.
//   fetch: http::Response<Body> (const juce::String& id)
template <typename Step, typename Fetch>
auto fetchForId (Step& task, const juce::String& id, const char* invalidIdText, Fetch&& fetch)
    -> std::optional<decltype (fetch (id).body)>
{
    if (! content::ContentId::isSafe (id.toStdString()))
    {
        task.postError (make_error_code (TaskErrorCode::RequestFailed), invalidIdText);
        return std::nullopt;
    }

    auto response = fetch (id);
    if (response.error)
    {
        const auto failure = forRequest (response.error, response.statusCode);
        task.postError (failure.code, failure.message);
        return std::nullopt;
    }

    if (task.cancelled.load())
    {
        task.postCancelled();
        return std::nullopt;
    }
    return std::move (response.body);
}
} // namespace HttpTaskErrors
