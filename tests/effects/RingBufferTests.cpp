/*
 * Tests the multichannel audio ring buffer. push copies a frame range of a buffer in and returns
 * how many frames it took, and pop copies the oldest ready frames into a range of an output
 * buffer. getNumReady counts the frames queued, while skip and clear move the read and write
 * indexes without copying samples.
 */
#include "effects/RingBuffer.h"

#include <gtest/gtest.h>

namespace
{
// Builds a block whose sample at channel ch, frame i is start + i + 1000·ch, so every value shows
// its channel and position.
juce::AudioBuffer<float> ramp (int channels, int frames, float start)
{
    juce::AudioBuffer<float> block (channels, frames);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            block.setSample (ch, i, start + (float) i + 1000.0f * (float) ch);
    return block;
}
} // namespace

TEST (RingBuffer, QueuesFramesAcrossTheWrap)
{
    dsp::RingBuffer ring;
    ring.setSize (2, 8);
    EXPECT_EQ (ring.getNumReady(), 0);

    juce::AudioBuffer<float> out (2, 8);
    EXPECT_EQ (ring.push (ramp (2, 6, 0.0f), 0, 6), 6);
    EXPECT_EQ (ring.getNumReady(), 6);
    // Popping 5 of the 6 frames leaves the frame holding 5.
    ring.pop (out, 0, 5);
    EXPECT_EQ (ring.getNumReady(), 1);

    // Wraps: writes frames 6..11 at indexes 6, 7, 0, 1, 2, 3.
    EXPECT_EQ (ring.push (ramp (2, 6, 6.0f), 0, 6), 6);
    EXPECT_EQ (ring.getNumReady(), 7);

    // Popping into out from index 1 yields the leftover 5 and then 6..11: values 5..11 on channel
    // 0 and 1005..1011 on channel 1.
    ring.pop (out, 1, 7);
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (out.getSample (0, 1 + i), 5.0f + (float) i);
        EXPECT_EQ (out.getSample (1, 1 + i), 1005.0f + (float) i);
    }
    EXPECT_EQ (ring.getNumReady(), 0);
}

TEST (RingBuffer, RefusesAChannelMismatchAndAFullRingReadsEmpty)
{
    dsp::RingBuffer ring;
    ring.setSize (2, 4);
    // A mono block pushed into the two-channel ring is refused entirely.
    EXPECT_EQ (ring.push (ramp (1, 3, 0.0f), 0, 3), 0);
    EXPECT_EQ (ring.getNumReady(), 0);

    // A ring of size 4 takes all 4 frames yet reports none ready, so exactly filling it reads as
    // empty.
    EXPECT_EQ (ring.push (ramp (2, 4, 0.0f), 0, 4), 4);
    EXPECT_EQ (ring.getNumReady(), 0);
}

TEST (RingBuffer, ClearSourceWritesSilenceAndSkipAndClearMoveTheIndexes)
{
    dsp::RingBuffer ring;
    ring.setSize (1, 16);
    ring.push (ramp (1, 4, 1.0f), 0, 4);

    juce::AudioBuffer<float> silence (1, 4);
    silence.clear();
    // The ring now holds four ramp frames followed by four silent ones; skipping 4 drops the ramp
    // and leaves only the silence ready.
    ring.push (silence, 0, 4);
    ring.skip (4);
    EXPECT_EQ (ring.getNumReady(), 4);

    // out is prefilled with non-zero values, so a zero magnitude after pop shows the silence
    // overwrote them.
    juce::AudioBuffer<float> out = ramp (1, 4, 9.0f);
    ring.pop (out, 0, 4);
    EXPECT_EQ (out.getMagnitude (0, 4), 0.0f);

    ring.push (ramp (1, 3, 1.0f), 0, 3);
    ring.clear();
    EXPECT_EQ (ring.getNumReady(), 0);
}
