#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

// What every harness shares: a private scratch HOME (never the user's folders) and helpers
// for splitting one fuzz input into the pieces a reader takes.
namespace fuzzing
{
// Points HOME, XDG_CONFIG_HOME and TMPDIR at a fresh scratch folder; returns it.
juce::File makeScratchHome();

// Replaces the file's content with the bytes.
void writeFile (const juce::File& file, const void* data, size_t size);

// One input holding two files: a little-endian 32-bit length, that many bytes of the first
// file (clamped to what is there), the rest the second file.
struct TwoParts
{
    const uint8_t* first = nullptr;
    size_t firstSize = 0;
    const uint8_t* second = nullptr;
    size_t secondSize = 0;
};
TwoParts splitTwoParts (const uint8_t* data, size_t size);

// Delivers every message already posted to the message thread (the caller is that thread).
void drainMessages();
} // namespace fuzzing
