#pragma once

#include <juce_core/juce_core.h>

#include <system_error>

// The system's small HTTP client: blocking GETs returning JSON or text, and the error
// vocabulary ("http" category, reason phrases). Called from pool threads only.
namespace http
{
enum class ErrorCode
{
    ConnectionFailed = 1,
    StatusFailed = 2,
    NoContentLength = 3,
    JsonParsingFailed = 4,
    // An id that would change the meaning of the URL it is put into; nothing was sent.
    UnsafeId = 5
};

std::error_code make_error_code (ErrorCode code);

// Connection and stall time-out of every request: curl otherwise waits minutes to connect
// and forever on a stalled body, which would block pool threads and shutdown.
constexpr int connectionTimeoutMs = 10000;

struct Request
{
    juce::URL url;
    // Keys compared without regard to case; sent in the order they were set.
    juce::StringPairArray headers { true };
};

template <typename T>
struct Response
{
    std::error_code error;
    int statusCode = 0;
    T body {};
};

Response<juce::var> getJson (const Request& request, const juce::String& subPath, const juce::String& command);
Response<juce::String> getText (const Request& request, const juce::String& subPath, const juce::String& command);

// The extra header lines: "key: value\r\n" per header, empty for none.
juce::String formatHeaders (const juce::StringPairArray& headers);

// The fixed reason phrase of a status, "Invalid status code" for anything unknown.
const char* statusCodeToString (int statusCode);

// The request's URL with a sub-path appended as a child path (exactly one "/" between).
juce::URL withSubPath (const juce::URL& url, const juce::String& subPath);
} // namespace http

namespace std
{
template <>
struct is_error_code_enum<http::ErrorCode> : true_type
{
};
} // namespace std
