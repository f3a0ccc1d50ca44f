#pragma once

#include "foundation/Task.h"

#include <system_error>

// The error a task posts for a failed service request, kept in one place so that every task
// reports the same failure with the same code and text.
namespace HttpTaskErrors
{
// A JSON or text request: connection lost, unreadable answer, or any other refusal (its status).
async::ErrorResult forRequest (const std::error_code& error, int statusCode);

// The start of an archive transfer: connection lost, no length given, or any other refusal.
async::ErrorResult forDownload (const std::error_code& error, int statusCode);
} // namespace HttpTaskErrors
