/*
 * Asks the service which sets belong to a mood and answers their ids. run checks the mood id,
 * sends the request, checks for cancellation and hands the body to readKitIds, which keeps the
 * usable ids in reply order. It does its own request handling instead of using fetchForId, so a
 * cancelled task posts Cancelled even when the request failed.
 */
#include "online/FetchMoodKitsTask.h"

#include "content/ContentId.h"
#include "foundation/Http.h"
#include "online/HttpTaskErrors.h"

namespace FetchMoodKits
{
Task::Task (async::Context* taskContext, const juce::String& requestedId, Completion callback)
    : async::Task<Task, juce::StringArray> (taskContext, "FetchMoodKits", requestedId.toStdString(), std::move (callback)),
      moodId (requestedId)
{
}

std::error_code Task::readKitIds (const juce::var& body, juce::StringArray& kitIds)
{
    auto* object = body.getDynamicObject();
    if (object == nullptr || ! object->hasProperty ("data"))
        return make_error_code (TaskErrorCode::MetadataHasNoDataArray);

    const auto data = object->getProperty ("data");
    if (! data.isArray())
        return make_error_code (TaskErrorCode::MetadataHasNoDataArray);

    const auto* elements = data.getArray();
    // A null array counts as empty rather than missing.
    if (elements == nullptr)
        return make_error_code (TaskErrorCode::MetadataArrayEmpty);

    // Broken entries are skipped without an error. For example, a reply of three entries, one
    // without "id" and one whose id is unsafe, gives a single id.
    for (const auto& element : *elements)
    {
        auto* entry = element.getDynamicObject();
        if (entry == nullptr || ! entry->hasProperty ("id"))
            continue;

        // An id that cannot name a file is never requested or written.
        const auto id = entry->getProperty ("id").toString();
        if (content::ContentId::isSafe (id.toStdString()))
            kitIds.add (id);
    }

    // Reached also when every entry was skipped, so a reply whose entries all fail gives NoIdFound
    // rather than an empty list.
    if (kitIds.isEmpty())
        return make_error_code (TaskErrorCode::NoIdFound);
    return {};
}

void Task::run()
{
    if (! content::ContentId::isSafe (moodId.toStdString()))
    {
        postError (make_error_code (TaskErrorCode::RequestFailed), "Invalid mood id");
        return;
    }

    const auto response = http::fetchMoodKits (moodId);
    // Checked before the request error, so cancellation wins over a failed request.
    if (cancelled.load())
    {
        postCancelled();
        return;
    }

    if (response.error)
    {
        const auto failure = HttpTaskErrors::forRequest (response.error, response.statusCode);
        postError (failure.code, failure.message);
        return;
    }

    juce::StringArray kitIds;
    const auto error = readKitIds (response.body, kitIds);
    // Cancellation that arrives while the body is read still wins over both the error and the ids.
    if (cancelled.load())
        postCancelled();
    else if (error)
        postError (error);
    else
        postResult (std::move (kitIds));
}
} // namespace FetchMoodKits
