#pragma once

#include <cstdint>

namespace sampler
{
// One note of the MIDI mapping: it plays a sample or holds a play modifier.
struct MidiMappingEntry
{
    enum Type
    {
        Sample = 0,
        Modifier = 1
    };

    int type = Sample;
    int index = -1;          // sample id 1 to 16, -1 for a modifier
    std::uint64_t mask = 0;  // the modifier's bit, 0 for a sample
    int midiNote = 0;

    bool operator== (const MidiMappingEntry& o) const
    {
        return type == o.type && index == o.index && mask == o.mask && midiNote == o.midiNote;
    }
};
} // namespace sampler
