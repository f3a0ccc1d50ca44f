/*
 * Performs HTTP requests through juce::WebInputStream and turns their outcome into Response values
 * carrying an std::error_code in the "http" category. getText and getJson both call fetch, which
 * builds the URL with withSubPath, sends the headers formatted by formatHeaders and reads the
 * whole body. fetch reports connected only when the connection, the status and the body read all
 * succeeded. getText keeps the body for any status and marks statuses outside 1 to 399 as
 * StatusFailed, while getJson returns an empty body on any failure and parses the text with
 * JsonText. statusCodeToString maps status codes to fixed reason phrases.
 */
#include "foundation/HttpRequest.h"
#include "foundation/JsonText.h"

#include <string>

namespace http
{
namespace
{
    // Names the "http" category and turns each ErrorCode value into its text; an int outside the
    // enum matches no case and falls through to "Unrecognized error".
    class ErrorCategory : public std::error_category
    {
    public:
        const char* name() const noexcept override { return "http"; }

        std::string message (int value) const override
        {
            switch (static_cast<ErrorCode> (value))
            {
                case ErrorCode::ConnectionFailed: return "Connection failed";
                case ErrorCode::StatusFailed: return "Status failed";
                case ErrorCode::NoContentLength: return "No content length";
                case ErrorCode::JsonParsingFailed: return "Json parsing failed";
                case ErrorCode::UnsafeId: return "Unsafe id";
            }
            return "Unrecognized error";
        }
    };

    // Statuses 1 to 399 count as success, so an unfollowed 3xx passes while 0 and anything from
    // 400 up fail; e.g. 304 passes, 404 does not.
    bool isSuccessStatus (int status) { return status >= 1 && status <= 399; }

    // Builds a Response holding only the code and status with a default body, so on any failure
    // getJson's callers get a void var and getText's an empty string.
    template <typename T>
    Response<T> failure (ErrorCode code, int status)
    {
        Response<T> response;
        response.error = make_error_code (code);
        response.statusCode = status;
        return response;
    }

    // What fetch learned: connected becomes true only after the whole body was read without a
    // stream error, and statusCode can be set even when connected stays false.
    struct RawResponse
    {
        bool connected = false;
        int statusCode = 0;
        juce::String text;
    };

    RawResponse fetch (const Request& request, const juce::String& subPath, const juce::String& command)
    {
        RawResponse raw;
        juce::WebInputStream stream (withSubPath (request.url, subPath), false);
        // Up to five redirects are followed, and the custom command sets the verb that is sent.
        stream.withExtraHeaders (formatHeaders (request.headers))
            .withNumRedirectsToFollow (5)
            .withCustomRequestCommand (command)
            .withConnectionTimeout (connectionTimeoutMs);

        // With curl, connect() also succeeds for a refused connection: only isError() tells.
        if (! stream.connect (nullptr))
            return raw;

        // The status is stored before the error check so that a failed response still carries it
        // into failure().
        raw.statusCode = stream.getStatusCode();
        if (stream.isError())
            return raw;

        // Read to the end whether or not a length was sent.
        juce::MemoryOutputStream body;
        body << stream;

        // The UTF-8 decoder's false result is ignored: a body that is not valid UTF-8 still
        // arrives as text, read as Latin-1.
        JsonText::textFromUtf8 (body.getData(), body.getDataSize(), raw.text);

        // A body that ended early (dropped connection, stall time-out) is not a response.
        if (stream.isError())
        {
            // The partial text is dropped as well, so no caller ever sees half a body.
            raw.text = {};
            return raw;
        }

        raw.connected = true;
        return raw;
    }
} // namespace

std::error_code make_error_code (ErrorCode code)
{
    // A single function-local static category serves every code, so error_code comparisons, which
    // compare category identity, match across calls; C++11 makes its first construction
    // thread-safe.
    static const ErrorCategory category;
    return { static_cast<int> (code), category };
}

juce::URL withSubPath (const juce::URL& url, const juce::String& subPath)
{
    // One leading slash is stripped so getChildURL does not add a second one: "/v1/items" and
    // "v1/items" give the same child URL.
    auto child = subPath.startsWithChar ('/') ? subPath.substring (1) : subPath;
    return url.getChildURL (child);
}

juce::String formatHeaders (const juce::StringPairArray& headers)
{
    juce::String result;
    // Only a capacity hint; more headers simply grow the string.
    result.preallocateBytes (2000);
    const auto& keys = headers.getAllKeys();
    const auto& values = headers.getAllValues();
    // Keys and values are paired by index in the order they were set; e.g. Accept = json gives
    // "Accept: json\r\n".
    for (int i = 0; i < keys.size(); ++i)
        result << keys[i] << ": " << values[i] << "\r\n";
    return result;
}

Response<juce::String> getText (const Request& request, const juce::String& subPath, const juce::String& command)
{
    // Unlike getJson, a failing status still returns the body, so a server's error text reaches
    // the caller alongside StatusFailed.
    auto raw = fetch (request, subPath, command);
    if (! raw.connected)
        return failure<juce::String> (ErrorCode::ConnectionFailed, raw.statusCode);

    Response<juce::String> response;
    response.statusCode = raw.statusCode;
    response.body = std::move (raw.text);
    // Success is a zero code, which tests false as an error_code.
    response.error = isSuccessStatus (raw.statusCode) ? std::error_code (0, std::system_category())
                                                      : make_error_code (ErrorCode::StatusFailed);
    return response;
}

Response<juce::var> getJson (const Request& request, const juce::String& subPath, const juce::String& command)
{
    auto raw = fetch (request, subPath, command);
    if (! raw.connected)
        return failure<juce::var> (ErrorCode::ConnectionFailed, raw.statusCode);

    // The checks run connection, status, parse in that order, so a 500 with a JSON error body
    // reports StatusFailed and is never parsed.
    if (! isSuccessStatus (raw.statusCode))
        return failure<juce::var> (ErrorCode::StatusFailed, raw.statusCode);

    juce::var parsed;
    // Empty or whitespace-only text parses as ok to a void var, so a 204 gives success with a void
    // body; a syntax error, a top that is neither object nor array, or excessive nesting gives
    // JsonParsingFailed.
    if (JsonText::parse (raw.text, parsed).failed())
        return failure<juce::var> (ErrorCode::JsonParsingFailed, raw.statusCode);

    Response<juce::var> response;
    response.error = std::error_code (0, std::system_category());
    response.statusCode = raw.statusCode;
    response.body = std::move (parsed);
    return response;
}

const char* statusCodeToString (int statusCode)
{
    // Only the listed codes have a phrase; anything else, including 0 and unlisted codes such as
    // 306 or 419, takes the default.
    switch (statusCode)
    {
        case 100: return "Continue";
        case 101: return "Switching protocols";
        case 102: return "Processing";
        case 103: return "Early hints";
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 203: return "Non-Authoritative information";
        case 204: return "No content";
        case 205: return "Reset content";
        case 206: return "Partial content";
        case 207: return "Multi-Status";
        case 208: return "Already reported";
        case 226: return "IM used";
        case 300: return "Multiple choices";
        case 301: return "Moved permanently";
        case 302: return "Found";
        case 303: return "See other";
        case 304: return "Not modified";
        case 305: return "Use proxy";
        case 307: return "Temporary redirect";
        case 308: return "Permanent redirect";
        case 400: return "Bad request";
        case 401: return "Unauthorized";
        case 402: return "Payment required";
        case 403: return "Forbidden";
        case 404: return "Not found";
        case 405: return "Method not allowed";
        case 406: return "Not acceptable";
        case 407: return "Proxy authentication required";
        case 408: return "Request timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 411: return "Length required";
        case 412: return "Precondition failed";
        case 413: return "Payload too large";
        case 414: return "URI too long";
        case 415: return "Unsupported media type";
        case 416: return "Range not satisfiable";
        case 417: return "Expectation failed";
        case 418: return "I'm a teapot";
        case 421: return "Misdirected request";
        case 422: return "Unprocessable entity";
        case 423: return "Locked";
        case 424: return "Failed dependency";
        case 425: return "Too early";
        case 426: return "Upgrade required";
        case 428: return "Precondition required";
        case 429: return "Too many requests";
        case 431: return "Request header fields too large";
        case 451: return "Unavailable for legal reasons";
        case 500: return "Internal server error";
        case 501: return "Not implemented";
        case 502: return "Bad gateway";
        case 503: return "Service unavailable";
        case 504: return "Gateway timeout";
        case 505: return "HTTP version not supported";
        case 506: return "Variant also negotiates";
        case 507: return "Insufficient storage";
        case 508: return "Loop detected";
        case 510: return "Not extended";
        case 511: return "Network authentication required";
        default: break;
    }
    return "Invalid status code";
}
} // namespace http
