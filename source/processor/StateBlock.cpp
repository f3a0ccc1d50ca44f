/*
 * Writes and reads the host's state block. Writing gathers the managers' elements under one root,
 * serialises it as single-line XML and prefixes the magic number and the length. Reading checks
 * the header, cuts the text at the first zero byte, and then runs byte scans for UTF-8, nesting
 * depth, processing instructions and references before JUCE's parser sees the text. A block that
 * fails any scan never reaches the parser, and refuse records the first reason met.
 */
#include "processor/StateBlock.h"

#include "foundation/Utf8Text.h"

#include <cstring>

namespace
{
// An upper bound of the element nesting, without parsing.
int nestingDepth (const juce::uint8* bytes, size_t length)
{
    // Four states: text between tags, inside a tag, inside a quoted attribute value, and inside a
    // <? or <! construct, which ends at the first >.
    enum class Where { text, tag, quoted, special };
    auto where = Where::text;
    juce::uint8 quote = 0;
    int depth = 0, deepest = 0;

    for (size_t i = 0; i < length; ++i)
    {
        const auto c = bytes[i];
        const auto next = i + 1 < length ? bytes[i + 1] : juce::uint8 (0);

        switch (where)
        {
            case Where::text:
                if (c != '<')
                    break;
                if (next == '?' || next == '!')
                {
                    where = Where::special;
                }
                else if (next == '/')
                {
                    // A closing tag lowers the depth and skips its slash, so "<a><b/></a>" peaks
                    // at 2 and ends at 0.
                    --depth;
                    where = Where::tag;
                    ++i;
                }
                else
                {
                    deepest = std::max (deepest, ++depth);
                    where = Where::tag;
                }
                break;

            case Where::tag:
                // Quoted values are skipped so that a > or /> inside an attribute does not end the
                // tag.
                if (c == '"' || c == '\'')
                {
                    quote = c;
                    where = Where::quoted;
                }
                else if (c == '/' && next == '>')
                {
                    --depth;
                    where = Where::text;
                    ++i;
                }
                else if (c == '>')
                {
                    where = Where::text;
                }
                break;

            case Where::quoted:
                if (c == quote)
                    where = Where::tag;
                break;

            case Where::special:
                if (c == '>')
                    where = Where::text;
                break;
        }
    }
    return deepest;
}

std::unique_ptr<juce::XmlElement> refuse (juce::String* whyRefused, const char* reason)
{
    if (whyRefused != nullptr)
        *whyRefused = reason;
    return nullptr;
}

// JUCE's XML parser never returns from a processing instruction inside an element's content
// ("<a><?x?></a>"). The plug-in writes at most the XML declaration, before the root.
bool holdsInstructionInsideContent (const juce::uint8* bytes, size_t length)
{
    size_t i = 0;
    // Skip the prolog: declarations, comments and doctype before the root element.
    while (i + 1 < length)
    {
        // Stops at the first < not followed by ? or !, which is the root's opening tag. From there
        // any <? counts, so "<?xml ...?><a><?x?></a>" is refused while the declaration alone is
        // not.
        if (bytes[i] == '<' && bytes[i + 1] != '?' && bytes[i + 1] != '!')
            break;
        ++i;
    }
    for (; i + 1 < length; ++i)
        if (bytes[i] == '<' && bytes[i + 1] == '?')
            return true;
    return false;
}

// JUCE's XML parser reads past its text on references it cannot read: it steps over whatever
// ends a hexadecimal one ("&#x41" at the end), appends code points no UTF-8 can hold, and
// parses an entity declared in the document's own DTD as more XML. The plug-in writes only the
// five named references and numeric ones for single characters, so anything else is refused.
bool holdsMalformedReference (const juce::uint8* bytes, size_t length)
{
    const auto follows = [&] (size_t at, const char* text) {
        const auto size = std::strlen (text);
        // Here at is at most length, because i < length, so length - at cannot wrap around.
        return size <= length - at && std::memcmp (bytes + at, text, size) == 0;
    };

    for (size_t i = 0; i < length; ++i)
    {
        if (bytes[i] != '&')
            continue;
        const auto at = i + 1;
        if (follows (at, "amp;") || follows (at, "lt;") || follows (at, "gt;") || follows (at, "quot;") || follows (at, "apos;"))
            continue;
        // Any other named reference, such as &nbsp;, or a lone & is refused.
        if (at >= length || bytes[at] != '#')
            return true;

        const bool hex = at + 1 < length && (bytes[at + 1] == 'x' || bytes[at + 1] == 'X');
        auto end = at + (hex ? 2 : 1);
        juce::uint32 code = 0;
        size_t digits = 0;
        // Reads at most eight digits, few enough for a uint32 to hold the value in either base.
        // Reading an eighth digit leaves digits at 8, and the reference is refused below.
        for (; end < length && digits <= 7; ++end, ++digits)
        {
            const auto c = (juce::juce_wchar) bytes[end];
            const auto value = hex ? juce::CharacterFunctions::getHexDigitValue (c) : (c >= '0' && c <= '9' ? (int) (c - '0') : -1);
            if (value < 0)
                break;
            code = code * (hex ? 16u : 10u) + (juce::uint32) value;
        }
        // "&#x41;" gives code 65 with 2 digits and a closing semicolon, so it passes. "&#x41" at
        // the end of the text and "&#x;" are both refused.
        if (digits == 0 || digits > 7 || end >= length || bytes[end] != ';')
            return true;
        // NUL, values above 0x10FFFF and surrogate code points have no UTF-8 form.
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return true;
        i = end;
    }
    return false;
}
} // namespace

void StateBlock::writeStateXml (std::vector<std::unique_ptr<juce::XmlElement>>& elements, juce::MemoryBlock& destination)
{
    juce::XmlElement root ("State");
    // prependChildElement puts each element in front, so a list [A, B] is written as B then A.
    // Null entries are skipped, and the rest are released to the root.
    for (auto& element : elements)
        if (element != nullptr)
            root.prependChildElement (element.release());
    elements.clear();

    juce::MemoryOutputStream text;
    root.writeTo (text, juce::XmlElement::TextFormat().singleLine());

    // With appending off, the stream overwrites the destination's content, and writeInt writes
    // little-endian, the order readStateXml decodes.
    juce::MemoryOutputStream out (destination, false);
    out.writeInt ((int) magicNumber);
    out.writeInt ((int) text.getDataSize());
    out.write (text.getData(), text.getDataSize());
    out.flush();
}

std::unique_ptr<juce::XmlElement> StateBlock::readStateXml (const void* data, int size, juce::String* whyRefused)
{
    // The comparison is done as int, so a negative size is refused here too.
    if (data == nullptr || size < (int) headerSize)
        return refuse (whyRefused, "The state block is shorter than its header");

    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != magicNumber)
        return refuse (whyRefused, "The state block is not one of this plug-in's");

    const auto storedLength = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    const auto available = (size_t) size - headerSize;

    if (storedLength == 0)
        return refuse (whyRefused, "The state block holds no text");

    // Since size is an int, storedLength is at most INT_MAX after this check, so the later cast of
    // textLength to int cannot overflow.
    if (storedLength > available)
        return refuse (whyRefused, "The state block is shorter than its stated length");

    const auto* textBytes = bytes + headerSize;
    size_t textLength = 0;
    // The text ends at the first zero byte within the stated length: 10 stated bytes with a zero
    // at offset 3 leave 3.
    while (textLength < storedLength && textBytes[textLength] != 0)
        ++textLength;

    if (textLength == 0)
        return refuse (whyRefused, "The state block holds no text");

    if (! Utf8Text::isValid (reinterpret_cast<const char*> (textBytes), textLength))
        return refuse (whyRefused, "The state block's text is not UTF-8");

    if (nestingDepth (textBytes, textLength) > maximumNesting)
        return refuse (whyRefused, "The state block's XML is nested too deeply");

    if (holdsInstructionInsideContent (textBytes, textLength))
        return refuse (whyRefused, "The state block's XML holds a processing instruction inside an element");

    if (holdsMalformedReference (textBytes, textLength))
        return refuse (whyRefused, "The state block's XML holds a reference the plug-in never writes");

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (textBytes), (int) textLength);
    auto root = juce::XmlDocument::parse (text);
    if (root == nullptr)
        return refuse (whyRefused, "The state block's text is not XML");

    return root;
}
