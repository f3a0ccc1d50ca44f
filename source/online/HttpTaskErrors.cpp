/*
 * Turns an error from the http layer, plus its status, into the task error code and message that a
 * task posts. One mapping serves JSON and text requests, the other archive transfers. Each falls
 * back to a status-based failure for any error it does not name.
 */
#include "online/HttpTaskErrors.h"

#include "foundation/HttpRequest.h"

namespace HttpTaskErrors
{
async::ErrorResult forRequest (const std::error_code& error, int statusCode)
{
    if (error == http::make_error_code (http::ErrorCode::ConnectionFailed))
        return { make_error_code (TaskErrorCode::ConnectionFailed), error.message() };
    if (error == http::make_error_code (http::ErrorCode::JsonParsingFailed))
        return { make_error_code (TaskErrorCode::ParseResponseFailed), error.message() };
    // Any other error, an HTTP refusal among them, carries the response's status as text.
    return { make_error_code (TaskErrorCode::RequestFailed), http::statusCodeToString (statusCode) };
}

async::ErrorResult forDownload (const std::error_code& error, int statusCode)
{
    // Transfers get fixed texts here instead of the transport's own message.
    if (error == http::make_error_code (http::ErrorCode::ConnectionFailed))
        return { make_error_code (TaskErrorCode::DownloadConnectionFailed), "Connection failed" };
    if (error == http::make_error_code (http::ErrorCode::NoContentLength))
        return { make_error_code (TaskErrorCode::DownloadNoContentLength), "No content length" };
    return { make_error_code (TaskErrorCode::DownloadRequestFailed), http::statusCodeToString (statusCode) };
}
} // namespace HttpTaskErrors
