/*
 * Appends a stream's bytes to the block as they arrive, growing it by doubling within the limit
 * rather than by the stream's claimed length; a negative limit reads nothing.
 */
#include "foundation/StreamBytes.h"

juce::int64 StreamBytes::read (juce::InputStream& input, juce::MemoryBlock& block, juce::int64 limit)
{
    const auto start = block.getSize();
    const auto end = start + (size_t) std::max<juce::int64> (0, limit);
    auto used = start;
    char chunk[16 * 1024];

    while (used < end)
    {
        const auto got = input.read (chunk, (int) std::min (end - used, sizeof (chunk)));
        if (got <= 0)
            break;

        // Doubling keeps the copying linear; never past what the limit allows.
        if (block.getSize() < used + (size_t) got)
            block.setSize (std::min (end, std::max (used + (size_t) got, block.getSize() * 2)), false);
        std::memcpy (static_cast<char*> (block.getData()) + used, chunk, (size_t) got);
        used += (size_t) got;
    }

    // Trims the doubling slack: 20 KiB read into an empty block grows it to 16 KiB, then 32 KiB,
    // and leaves 20 KiB.
    block.setSize (used, false);
    return (juce::int64) (used - start);
}
