/*
 * Turns a Message into one JSON line and back, and cuts the helper's byte stream into lines ready
 * for decode. encode writes only the fields that are set, while decode needs a non-empty string
 * type, checks the JSON type of each optional field it finds, and leaves defaults for the missing
 * ones. LineSplitter keeps the unfinished end of a line in pending between feed calls, so one line
 * may span many reads.
 */
#include "webview/HelperProtocol.h"

#include <nlohmann/json.hpp>

#include <cstring>

// Every field counts; HelperProcess runs a request only once when the same one comes twice in a
// row.
bool HelperProtocol::Message::operator== (const Message& other) const
{
    return type == other.type && url == other.url && text == other.text && domain == other.domain
           && code == other.code && plug == other.plug;
}

std::string HelperProtocol::encode (const Message& message)
{
    nlohmann::json object;
    object["type"] = message.type;
    if (! message.url.empty())
        object["url"] = message.url;
    if (! message.text.empty())
        object["text"] = message.text;
    if (! message.domain.empty())
    {
        object["domain"] = message.domain;
        // A code is written only with a domain, so a code without one decodes as 0.
        object["code"] = message.code;
    }
    if (message.plug != 0)
        object["plug"] = message.plug;

    // Escaping everything outside ASCII keeps U+2028 and friends from ever looking like a line end.
    return object.dump (-1, ' ', true, nlohmann::json::error_handler_t::replace) + "\n";
}

std::optional<HelperProtocol::Message> HelperProtocol::decode (const std::string& line, std::string& error)
{
    // With exceptions off, malformed text gives a discarded value instead of throwing.
    const auto object = nlohmann::json::parse (line, nullptr, false);
    if (object.is_discarded() || ! object.is_object())
    {
        error = "not a JSON object";
        return std::nullopt;
    }

    const auto type = object.find ("type");
    if (type == object.end() || ! type->is_string() || type->get<std::string>().empty())
    {
        error = "no message type";
        return std::nullopt;
    }

    Message message;
    message.type = type->get<std::string>();

    // A missing key passes and leaves the default; only a present non-string value fails.
    const auto readString = [&] (const char* key, std::string& target)
    {
        const auto found = object.find (key);
        if (found == object.end())
            return true;
        if (! found->is_string())
            return false;
        target = found->get<std::string>();
        return true;
    };

    if (! readString ("url", message.url) || ! readString ("text", message.text) || ! readString ("domain", message.domain))
    {
        error = "a text field is not a string";
        return std::nullopt;
    }

    if (const auto code = object.find ("code"); code != object.end())
    {
        if (! code->is_number_integer())
        {
            error = "code is not an integer";
            return std::nullopt;
        }
        message.code = code->get<int>();
    }

    if (const auto plug = object.find ("plug"); plug != object.end())
    {
        // A negative number such as -1 is refused, while 42 passes as signed or unsigned.
        if (! plug->is_number_unsigned() && ! (plug->is_number_integer() && plug->get<long long>() >= 0))
        {
            error = "plug is not a window id";
            return std::nullopt;
        }
        message.plug = plug->get<std::uint64_t>();
    }

    return message;
}

HelperProtocol::LineSplitter::LineSplitter (std::function<void (const std::string&)> line,
                                            std::function<void()> oversize,
                                            std::size_t l)
    : onLine (std::move (line)), onOversize (std::move (oversize)), limit (l)
{
}

void HelperProtocol::LineSplitter::feed (const char* data, std::size_t size)
{
    std::size_t start = 0;
    while (start < size)
    {
        const auto* end = static_cast<const char*> (std::memchr (data + start, '\n', size - start));
        // For "ab\ncd" from start 0, end points at index 2 and chunk is 2; the next pass starts at
        // 3 with no newline, so "cd" waits in pending.
        const auto chunk = (end != nullptr ? static_cast<std::size_t> (end - data) : size) - start;

        if (! skipping)
        {
            // The limit covers the whole line so far, across feeds; once it is over, the buffered
            // part is freed.
            if (pending.size() + chunk > limit)
            {
                pending.clear();
                pending.shrink_to_fit();
                skipping = true;
                if (onOversize)
                    onOversize();
            }
            else
            {
                pending.append (data + start, chunk);
            }
        }

        if (end == nullptr)
            return;

        // A skipped line is never delivered, and its newline ends the skipping, so the next line
        // starts fresh.
        if (! skipping && onLine)
        {
            std::string line;
            line.swap (pending);
            onLine (line);
        }
        skipping = false;
        start += chunk + 1;
    }
}
