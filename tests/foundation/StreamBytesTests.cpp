#include "foundation/StreamBytes.h"

#include <gtest/gtest.h>

namespace
{
// Claims a gigabyte, as a ZIP entry header may, and holds only its real bytes.
class ClaimingStream : public juce::MemoryInputStream
{
public:
    explicit ClaimingStream (const juce::MemoryBlock& bytes) : juce::MemoryInputStream (bytes, false) {}
    juce::int64 getTotalLength() override { return (juce::int64) 1 << 30; }
};

juce::MemoryBlock pattern (size_t size)
{
    juce::MemoryBlock block (size);
    for (size_t i = 0; i < size; ++i)
        block[i] = (char) (i * 31 + 7);
    return block;
}
} // namespace

TEST (StreamBytes, ReadsWhatArrivesUpToTheLimitAndAppends)
{
    const auto bytes = pattern (200 * 1024 + 3); // several chunks and a ragged end
    const std::tuple<juce::int64, juce::int64> cases[] = {
        { 1 << 30, (juce::int64) bytes.getSize() }, // the limit far above the data
        { 70000, 70000 },                           // the limit inside the data
        { 0, 0 },
        { -5, 0 },
    };
    for (const auto& [limit, expected] : cases)
    {
        SCOPED_TRACE (limit);
        ClaimingStream stream (bytes);
        juce::MemoryBlock block ("ab", 2);
        EXPECT_EQ (StreamBytes::read (stream, block, limit), expected);
        ASSERT_EQ ((juce::int64) block.getSize(), 2 + expected);
        EXPECT_EQ (memcmp (block.getData(), "ab", 2), 0);
        EXPECT_EQ (memcmp (static_cast<const char*> (block.getData()) + 2, bytes.getData(), (size_t) expected), 0);
    }
}
