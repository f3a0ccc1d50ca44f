#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// The one check that bytes from outside are UTF-8 before they become a juce::String.
// JUCE 7.0.5's own check (CharPointer_UTF8::isValidString) passes overlong forms ("\xC1\x9C"),
// encoded surrogates and code points past U+10FFFF; a String holding them counts its bytes by
// decoding and re-encoding, which differ, so copies of it (substring, +=) read and write past
// their buffers. This one follows RFC 3629 to the byte.
class Utf8Text
{
public:
    static bool isValid (const char* bytes, size_t size);

    // The text, or false and an empty text when the bytes are not UTF-8 or hold a NUL.
    static bool toString (const char* bytes, size_t size, juce::String& text);
};
