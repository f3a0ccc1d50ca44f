#pragma once

#include "foundation/Task.h"
#include "online/HttpTaskErrors.h"

#include <juce_core/juce_core.h>
#include <optional>
#include <string>

// The steps a set download and a mood download share. A helper takes the running task and posts
// its error or cancellation itself; when it answers nothing it has posted, and the task's run()
// simply returns. (The shared waiting step is ContentTransferWaitingTask.)
namespace ContentDownloadSteps
{
// The metadata step: refuses an id that cannot name a file, fetches the metadata text and
// validates it. Answers the text when the chain may go on.
//   fetch:    http::Response<juce::String> (const juce::String& id)
//   validate: bool (const std::string& text, std::string& error)
template <typename Step, typename Fetch, typename Validate>
std::optional<juce::String> fetchValidMetadata (Step& task, const juce::String& id, const char* invalidIdText,
                                                Fetch&& fetch, Validate&& validate)
{
    // The id names files in the download folder: refuse it before any request or file work.
    const auto body = HttpTaskErrors::fetchForId (task, id, invalidIdText, fetch);
    if (! body.has_value())
        return std::nullopt;

    std::string error;
    if (! validate (body->toStdString(), error))
    {
        task.postError (make_error_code (TaskErrorCode::JsonValidationFailed), error);
        return std::nullopt;
    }

    if (task.cancelled.load())
    {
        task.postCancelled();
        return std::nullopt;
    }

    return body;
}
} // namespace ContentDownloadSteps
