#pragma once

#include <juce_core/juce_core.h>

// Reads a stream's bytes into memory as they arrive. JUCE's readIntoMemoryBlock first reserves
// what the stream says it holds; a ZIP entry's stream says what the archive claims, so a tiny
// archive could make the reader reserve (and the system clear) its whole cap for nothing.
class StreamBytes
{
public:
    // Appends up to limit bytes read from the stream to the block; returns how many.
    static juce::int64 read (juce::InputStream& input, juce::MemoryBlock& block, juce::int64 limit);
};
