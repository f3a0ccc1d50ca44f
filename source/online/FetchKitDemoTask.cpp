/*
 * Fetches a set's record, reads the demo address it names and starts pulling that audio into
 * memory. Once the transfer has started, handOverTo passes it to a DownloadTaskWaiting, which
 * decodes it later and delivers the Result, so this task posts nothing on success. Each failure
 * posts one error and returns.
 */
#include "online/FetchKitDemoTask.h"

#include "foundation/Http.h"
#include "online/FetchKitDemoDownloadTaskWaiting.h"
#include "online/HttpTaskErrors.h"

namespace FetchKitDemo
{
Task::Task (async::Context* taskContext, const juce::String& requestedId, Completion callback)
    : async::Task<Task, Result> (taskContext, "FetchKitDemo", requestedId.toStdString(), std::move (callback)),
      kitId (requestedId)
{
}

void Task::run()
{
    // When fetchForId answers nothing, it has already posted an error or Cancelled.
    const auto body = HttpTaskErrors::fetchForId (*this, kitId, "Invalid set id", http::fetchKit);
    if (! body.has_value())
        return;

    auto* record = body->getDynamicObject();
    if (record == nullptr || ! record->hasProperty ("demoUrl"))
    {
        postError (make_error_code (TaskErrorCode::MetadataHasNoDemoUrl));
        return;
    }

    // The demo may live on any host: no login token goes with it.
    http::Request request;
    request.url = juce::URL (record->getProperty ("demoUrl").toString());
    auto transfer = http::downloadToMemory (request, nullptr);
    if (transfer.error || transfer.download == nullptr)
    {
        // A lost connection or a missing length gives the connection code with the transport's
        // message. Any other failure, including a missing download object, gives the request code
        // with the status text.
        if (transfer.error == http::make_error_code (http::ErrorCode::ConnectionFailed)
            || transfer.error == http::make_error_code (http::ErrorCode::NoContentLength))
            postError (make_error_code (TaskErrorCode::AudioDownloadConnectionFailed), transfer.error.message());
        else
            postError (make_error_code (TaskErrorCode::AudioDownloadRequestFailed), http::statusCodeToString (transfer.statusCode));
        return;
    }

    handOverTo<DownloadTaskWaiting> (kitId, std::move (transfer));
}
} // namespace FetchKitDemo
