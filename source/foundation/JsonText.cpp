/*
 * Converts JSON text into juce::var, with nlohmann::ordered_json doing the parsing and a
 * depth-limited recursive toVar doing the conversion, and decodes raw bytes into a juce::String.
 * parse refuses anything but an object or an array at the top, then walks the tree once and stops
 * as soon as the depth passes maxNesting. textFromUtf8 skips a byte order mark, cuts at the first
 * NUL and tries Utf8Text, falling back to one Latin-1 character per byte.
 */
#include "foundation/JsonText.h"

#include "foundation/Utf8Text.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <limits>

namespace
{
using Json = nlohmann::ordered_json;

// Copies json into out recursively, counting the top as depth 1; on a refusal it returns false
// with out unchanged, and every enclosing level gives up too.
bool toVar (const Json& json, int depth, juce::var& out)
{
    // With maxNesting 256 and the top at depth 1, 256 levels are accepted and a 257th is refused.
    if (depth > JsonText::maxNesting)
        return false;

    switch (json.type())
    {
        case Json::value_t::object:
        {
            // ordered_json keeps member order, so the properties are set in document order.
            auto object = juce::DynamicObject::Ptr (new juce::DynamicObject());
            for (const auto& [key, value] : json.items())
            {
                juce::var converted;
                if (! toVar (value, depth + 1, converted))
                    return false;
                object->setProperty (juce::Identifier (juce::String::fromUTF8 (key.data(), (int) key.size())), converted);
            }
            out = juce::var (object.get());
            return true;
        }
        case Json::value_t::array:
        {
            juce::Array<juce::var> array;
            // The count is reserved up front so that a large array is not regrown element by
            // element.
            array.ensureStorageAllocated ((int) json.size());
            for (const auto& value : json)
            {
                juce::var converted;
                if (! toVar (value, depth + 1, converted))
                    return false;
                array.add (std::move (converted));
            }
            out = juce::var (std::move (array));
            return true;
        }
        case Json::value_t::string:
        {
            const auto& text = json.get_ref<const std::string&>();
            out = juce::String::fromUTF8 (text.data(), (int) text.size());
            return true;
        }
        case Json::value_t::boolean: out = json.get<bool>(); return true;
        case Json::value_t::number_integer:
        {
            const auto value = json.get<std::int64_t>();
            // An integer that fits in int stays int and any other becomes int64; e.g. 7 stays int,
            // while 5000000000 becomes int64.
            out = value == (int) value ? juce::var ((int) value) : juce::var ((juce::int64) value);
            return true;
        }
        case Json::value_t::number_unsigned:
        {
            const auto value = json.get<std::uint64_t>();
            // Unsigned values go to the narrowest signed type that holds them; above the int64
            // maximum, e.g. 18446744073709551615, they become double and lose precision.
            out = value <= (std::uint64_t) std::numeric_limits<int>::max() ? juce::var ((int) value)
                : value <= (std::uint64_t) std::numeric_limits<juce::int64>::max() ? juce::var ((juce::int64) value)
                                                                                  : juce::var ((double) value);
            return true;
        }
        case Json::value_t::number_float: out = json.get<double>(); return true;
        case Json::value_t::null:
        case Json::value_t::discarded:
        case Json::value_t::binary:
        // null and the kinds a text parse does not produce become a void var rather than a
        // failure.
        default: out = juce::var(); return true;
    }
}
} // namespace

juce::Result JsonText::parse (const juce::String& text, juce::var& result)
{
    result = juce::var();
    if (text.trim().isEmpty())
        return juce::Result::ok();

    // The third argument false makes a syntax error return a discarded value instead of throwing;
    // no callback filters anything.
    const auto json = Json::parse (text.toStdString(), nullptr, false);
    if (json.is_discarded())
        return juce::Result::fail ("JSON syntax error");
    if (! json.is_object() && ! json.is_array())
        return juce::Result::fail ("Expected '{' or '['");

    // result stays void until the whole conversion succeeds, so a refused document never leaves a
    // partial tree behind.
    juce::var converted;
    if (! toVar (json, 1, converted))
        return juce::Result::fail ("JSON nested too deeply");
    result = std::move (converted);
    return juce::Result::ok();
}

juce::var JsonText::parse (const juce::String& text)
{
    juce::var result;
    // Empty text and refused text both give a void var, so this overload cannot tell them apart.
    return parse (text, result).wasOk() ? result : juce::var();
}

bool JsonText::textFromUtf8 (const void* data, size_t size, juce::String& text)
{
    text = {};
    auto* bytes = static_cast<const char*> (data);
    if (bytes == nullptr || size == 0)
        return true;
    // The mark is looked for only when three bytes exist, so the check never reads past a shorter
    // buffer.
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
    {
        bytes += 3;
        size -= 3;
    }
    // Everything from the first NUL on is ignored; e.g. the bytes a, b, NUL, c give "ab".
    if (const auto* nul = static_cast<const char*> (std::memchr (bytes, 0, size)))
        size = (size_t) (nul - bytes);
    if (Utf8Text::toString (bytes, size, text))
        return true;

    // Not UTF-8: each byte is read as one Latin-1 character, which is always a safe string.
    juce::Array<juce::juce_wchar> characters;
    // The count is held below INT_MAX so the int-sized array and the terminator fit; longer input
    // is cut short.
    characters.ensureStorageAllocated ((int) std::min (size, (size_t) std::numeric_limits<int>::max() - 1));
    for (size_t i = 0; i < size && characters.size() < std::numeric_limits<int>::max() - 1; ++i)
        characters.add ((juce::juce_wchar) (unsigned char) bytes[i]);
    // The zero ends the UTF-32 sequence that the String constructor reads.
    characters.add (0);
    text = juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::CharPointer_UTF32::CharType*> (characters.getRawDataPointer())));
    // false tells the caller that the text is a Latin-1 reading rather than UTF-8.
    return false;
}
