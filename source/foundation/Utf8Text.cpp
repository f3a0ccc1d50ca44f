/*
 * Checks bytes against strict UTF-8 (shortest forms, no surrogates, nothing above U+10FFFF) and
 * converts them to juce::String only when they pass and hold no zero byte.
 */
#include "foundation/Utf8Text.h"

#include <cstring>
#include <limits>

bool Utf8Text::isValid (const char* text, size_t size)
{
    // Empty input is valid even with a null pointer.
    if (size == 0)
        return true;
    if (text == nullptr)
        return false;

    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    const auto inRange = [] (unsigned char byte, unsigned char low, unsigned char high) { return byte >= low && byte <= high; };

    size_t i = 0;
    while (i < size)
    {
        const auto lead = bytes[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // The second byte's range depends on the lead (no overlong form, no surrogate, nothing
        // past U+10FFFF); every later byte is a plain continuation.
        size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (inRange (lead, 0xC2, 0xDF))
            length = 2;
        else if (lead == 0xE0)
            length = 3, low = 0xA0;
        else if (lead == 0xED)
            length = 3, high = 0x9F;
        else if (inRange (lead, 0xE1, 0xEF))
            length = 3;
        else if (lead == 0xF0)
            length = 4, low = 0x90;
        else if (lead == 0xF4)
            length = 4, high = 0x8F;
        else if (inRange (lead, 0xF1, 0xF3))
            length = 4;
        else
            return false;

        // Written as a subtraction so i + length cannot overflow: a three-byte lead at i with size
        // - i equal to 2 is refused before its bytes are read.
        if (length > size - i || ! inRange (bytes[i + 1], low, high))
            return false;
        for (size_t k = 2; k < length; ++k)
            if (! inRange (bytes[i + k], 0x80, 0xBF))
                return false;
        i += length;
    }
    return true;
}

bool Utf8Text::toString (const char* bytes, size_t size, juce::String& text)
{
    // Cleared first, so every failure leaves the text empty.
    text = {};
    if (size == 0)
        return true;
    // The size must fit the int that fromUTF8 takes, and a zero byte anywhere is refused.
    if (bytes == nullptr || size > (size_t) std::numeric_limits<int>::max()
        || std::memchr (bytes, 0, size) != nullptr || ! isValid (bytes, size))
        return false;
    text = juce::String::fromUTF8 (bytes, (int) size);
    return true;
}
