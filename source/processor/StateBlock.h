#pragma once

#include <juce_core/juce_core.h>
#include <memory>
#include <vector>

// The bytes the host stores for the plug-in: the magic number 0x000BAD1D and the length
// of the XML text, both little-endian 32-bit, then the UTF-8 XML text with no terminator.
class StateBlock
{
public:
    static constexpr juce::uint32 magicNumber = 0x000BAD1Du;
    static constexpr size_t headerSize = 8;

    // Puts the elements under a root "State", each in front of the ones before it (so the text
    // lists them in reverse), and replaces the destination's content with the block. Empty
    // entries are skipped; the list is left empty.
    static void writeStateXml (std::vector<std::unique_ptr<juce::XmlElement>>& elements, juce::MemoryBlock& destination);

    // The root element of a block, or null when the block is refused; then whyRefused (when
    // given) says why. Never reads outside [data, data + size).
    static std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int size, juce::String* whyRefused = nullptr);

    // Deeper documents are refused: the parser recurses per level, and no state of ours
    // goes beyond three.
    static constexpr int maximumNesting = 64;
};
