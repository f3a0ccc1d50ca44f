/*
 * Tests the tape-stop buffer. setSize allocates room from the channel count and rate, and reset
 * empties it. write records blocks until the buffer is full and returns the frames it took. read
 * plays back at a falling rate, fading as it slows, and returns how many frames it rendered.
 */
#include "effects/TapeStop.h"

#include <gtest/gtest.h>

TEST (TapeStop, ReadAfterResetWithNothingWrittenIsSilent)
{
    dsp::TapeStop tapeStop (3.0f);
    tapeStop.setSize (2, 48000.0);
    EXPECT_EQ (tapeStop.getBufferLength(), 95999); // 3 x 0.6666666 x 48000, truncated
    tapeStop.reset();

    juce::AudioBuffer<float> block (2, 256);
    // applyGain(0) zeroes the new buffer before channel 0 is filled with ones.
    block.applyGain (0.0f);
    for (int i = 0; i < 256; ++i)
        block.setSample (0, i, 1.0f);
    // With nothing recorded, read renders no frames and still silences the block, ones included.
    EXPECT_EQ (tapeStop.read (block), 0);
    EXPECT_EQ (block.getMagnitude (0, 256), 0.0f);
}

TEST (TapeStop, SlowsDownAndFadesAlongTheSameCurve)
{
    const double rate = 8000.0;
    dsp::TapeStop tapeStop (3.0f);
    tapeStop.setSize (1, rate);
    tapeStop.reset();

    // A steady level is recorded; the playback level then follows 1 - (t/T)^2.
    juce::AudioBuffer<float> block (1, 512);
    const auto total = tapeStop.getBufferLength();
    std::vector<float> output;
    float lastRate = 1.0f;
    // Each block is written before it is read, so the recording stays ahead of playback; the loop
    // stops when the output fills the buffer length or read renders nothing.
    while ((int) output.size() < total)
    {
        for (int i = 0; i < 512; ++i)
            block.setSample (0, i, 0.5f);
        tapeStop.write (block);
        const auto rendered = tapeStop.read (block);
        for (int i = 0; i < rendered; ++i)
            output.push_back (block.getSample (0, i));
        // The playback rate must never rise from one block to the next.
        EXPECT_LE (tapeStop.getRate(), lastRate);
        lastRate = tapeStop.getRate();
        if (rendered == 0)
            break;
    }

    ASSERT_GT (output.size(), (size_t) total / 2);
    for (const auto fraction : { 0.1, 0.25, 0.5, 0.75 })
    {
        // At fraction 0.5 the expected level is 0.5 · (1 - 0.25) = 0.375; points playback never
        // reached are skipped.
        const auto t = (size_t) (fraction * total);
        if (t >= output.size())
            continue;
        EXPECT_NEAR (output[t], 0.5f * (1.0f - (float) (fraction * fraction)), 0.02f) << fraction;
    }

    // The read position falls behind the recording as the tape slows.
    EXPECT_LT (tapeStop.getReadPosition(), (float) tapeStop.getWritePosition());
}

TEST (TapeStop, RefusesAChannelMismatchAndStopsWhenFull)
{
    dsp::TapeStop tapeStop (0.003f);
    tapeStop.setSize (2, 48000.0); // 95 frames
    tapeStop.reset();
    juce::AudioBuffer<float> mono (1, 64), stereo (2, 64);
    mono.clear();
    stereo.clear();
    EXPECT_EQ (tapeStop.write (mono), 0);
    EXPECT_EQ (tapeStop.write (stereo), 64);
    // The third write takes only the remaining 31 frames (95 - 64), and the fourth takes none.
    EXPECT_EQ (tapeStop.write (stereo), tapeStop.getBufferLength() - 64);
    EXPECT_EQ (tapeStop.write (stereo), 0);
}
