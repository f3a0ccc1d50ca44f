#include "processor/StateBlock.h"

namespace
{
bool isContinuation (juce::uint8 byte)
{
    return (byte & 0xC0) == 0x80;
}

// Strict check, so the decoder never runs past the end on a truncated sequence.
bool isValidUtf8 (const juce::uint8* bytes, size_t length)
{
    size_t i = 0;
    while (i < length)
    {
        const auto lead = bytes[i];
        size_t extra = 0;

        if (lead < 0x80)
            extra = 0;
        else if (lead >= 0xC2 && lead <= 0xDF)
            extra = 1;
        else if (lead >= 0xE0 && lead <= 0xEF)
            extra = 2;
        else if (lead >= 0xF0 && lead <= 0xF4)
            extra = 3;
        else
            return false;

        if (extra > length - i - 1)
            return false;

        for (size_t k = 1; k <= extra; ++k)
            if (! isContinuation (bytes[i + k]))
                return false;

        i += extra + 1;
    }
    return true;
}

// An upper bound of the element nesting, without parsing.
int nestingDepth (const juce::uint8* bytes, size_t length)
{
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
        if (bytes[i] == '<' && bytes[i + 1] != '?' && bytes[i + 1] != '!')
            break;
        ++i;
    }
    for (; i + 1 < length; ++i)
        if (bytes[i] == '<' && bytes[i + 1] == '?')
            return true;
    return false;
}

// JUCE's XML parser steps over the character that ends a hexadecimal character reference
// ("&#x41;"): when the text ends inside one, that step goes past the text's end.
bool holdsReferenceRunningToTheEnd (const juce::uint8* bytes, size_t length)
{
    for (size_t i = 0; i + 2 < length; ++i)
    {
        if (bytes[i] != '&' || bytes[i + 1] != '#' || (bytes[i + 2] != 'x' && bytes[i + 2] != 'X'))
            continue;
        auto end = i + 3;
        while (end < length && juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) bytes[end]) >= 0)
            ++end;
        if (end == length)
            return true;
    }
    return false;
}
} // namespace

void StateBlock::writeStateXml (std::vector<std::unique_ptr<juce::XmlElement>>& elements, juce::MemoryBlock& destination)
{
    juce::XmlElement root ("State");
    for (auto& element : elements)
        if (element != nullptr)
            root.prependChildElement (element.release());
    elements.clear();

    juce::MemoryOutputStream text;
    root.writeTo (text, juce::XmlElement::TextFormat().singleLine());

    juce::MemoryOutputStream out (destination, false);
    out.writeInt ((int) magicNumber);
    out.writeInt ((int) text.getDataSize());
    out.write (text.getData(), text.getDataSize());
    out.flush();
}

std::unique_ptr<juce::XmlElement> StateBlock::readStateXml (const void* data, int size, juce::String* whyRefused)
{
    if (data == nullptr || size < (int) headerSize)
        return refuse (whyRefused, "The state block is shorter than its header");

    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != magicNumber)
        return refuse (whyRefused, "The state block is not one of this plug-in's");

    const auto storedLength = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    const auto available = (size_t) size - headerSize;

    if (storedLength == 0)
        return refuse (whyRefused, "The state block holds no text");

    if (storedLength > available)
        return refuse (whyRefused, "The state block is shorter than its stated length");

    const auto* textBytes = bytes + headerSize;
    size_t textLength = 0;
    while (textLength < storedLength && textBytes[textLength] != 0)
        ++textLength;

    if (textLength == 0)
        return refuse (whyRefused, "The state block holds no text");

    if (! isValidUtf8 (textBytes, textLength))
        return refuse (whyRefused, "The state block's text is not UTF-8");

    if (nestingDepth (textBytes, textLength) > maximumNesting)
        return refuse (whyRefused, "The state block's XML is nested too deeply");

    if (holdsInstructionInsideContent (textBytes, textLength))
        return refuse (whyRefused, "The state block's XML holds a processing instruction inside an element");

    if (holdsReferenceRunningToTheEnd (textBytes, textLength))
        return refuse (whyRefused, "The state block's XML ends inside a character reference");

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (textBytes), (int) textLength);
    auto root = juce::XmlDocument::parse (text);
    if (root == nullptr)
        return refuse (whyRefused, "The state block's text is not XML");

    return root;
}
