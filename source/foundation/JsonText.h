#pragma once

#include <juce_core/juce_core.h>

// Parses JSON text that came from outside into a juce::var, as juce::JSON::parse does
// (an object or an array at the top, empty text gives a void var, key order kept), without
// its faults on hostile input: JUCE 7.0.5's parser overflows a signed integer on long number
// literals and recurses once per nesting level. Deeper documents than maxNesting are refused.
class JsonText
{
public:
    static constexpr int maxNesting = 256;

    static juce::Result parse (const juce::String& text, juce::var& result);
    // A void var when the text is refused.
    static juce::var parse (const juce::String& text);

    // Text received from outside as UTF-8 (a byte order mark is skipped, the text ends at the
    // first NUL). Invalid UTF-8 (a juce::String holding it reads past its end) is read as
    // Latin-1 instead, and the answer is false.
    static bool textFromUtf8 (const void* data, size_t size, juce::String& text);
};
