#include "online/FetchKitDemoTask.h"

#include "content/ContentId.h"
#include "foundation/Http.h"
#include "online/HttpTaskErrors.h"
#include "online/FetchKitDemoDownloadTaskWaiting.h"

namespace FetchKitDemo
{
Task::Task (async::Context* taskContext, const juce::String& requestedId, Completion callback)
    : async::Task<Task, Result> (taskContext, "FetchKitDemo", requestedId.toStdString(), std::move (callback)),
      kitId (requestedId)
{
}

void Task::run()
{
    if (! content::ContentId::isSafe (kitId.toStdString()))
    {
        postError (make_error_code (TaskErrorCode::RequestFailed), "Invalid set id");
        return;
    }

    const auto response = http::fetchKit (kitId);
    if (response.error)
    {
        const auto failure = HttpTaskErrors::forRequest (response.error, response.statusCode);
        postError (failure.code, failure.message);
        return;
    }

    if (cancelled.load())
    {
        postCancelled();
        return;
    }

    auto* record = response.body.getDynamicObject();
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
