/*
 * Asks the service for a set's record and answers the mood id it names. run does the request
 * through fetchForId and then lets readMoodId pick between result and error. readMoodId is static
 * and reads only its arguments, so it can be checked on its own.
 */
#include "online/FetchKitMoodIdTask.h"

#include "content/ContentId.h"
#include "foundation/Http.h"
#include "online/HttpTaskErrors.h"

namespace FetchKitMoodId
{
Task::Task (async::Context* taskContext, const juce::String& requestedId, Completion callback)
    : async::Task<Task, juce::String> (taskContext, "FetchKitMoodId", requestedId.toStdString(), std::move (callback)),
      kitId (requestedId)
{
}

std::error_code Task::readMoodId (const juce::var& body, juce::String& moodId)
{
    // A body that is absent altogether gets its own code, so no metadata is told apart from a
    // record that lacks the field.
    if (body.isVoid() || body.isUndefined())
        return make_error_code (TaskErrorCode::NoMetadataAvailable);

    auto* object = body.getDynamicObject();
    if (object == nullptr || ! object->hasProperty ("moodId"))
        return make_error_code (TaskErrorCode::NoMoodIdAvailable);

    // A null or empty mood id, or one that cannot name a file, would put the mood's files
    // beside the download folder: no usable mood id.
    const auto value = object->getProperty ("moodId");
    // Void and undefined become empty text here, so they fail the emptiness check below instead of
    // passing as whatever toString makes of them.
    const auto text = value.isVoid() || value.isUndefined() ? juce::String() : value.toString();
    if (text.isEmpty() || ! content::ContentId::isSafe (text.toStdString()))
        return make_error_code (TaskErrorCode::NoMoodIdAvailable);

    moodId = text;
    return {};
}

void Task::run()
{
    const auto body = HttpTaskErrors::fetchForId (*this, kitId, "Invalid set id", http::fetchKit);
    if (! body.has_value())
        return;

    juce::String moodId;
    // Each run posts once, either the error or the id.
    if (const auto error = readMoodId (*body, moodId))
        postError (error);
    else
        postResult (std::move (moodId));
}
} // namespace FetchKitMoodId
