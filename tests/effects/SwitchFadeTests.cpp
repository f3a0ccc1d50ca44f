/*
 * Tests the gain dip used when switching. start(n) begins an n-frame dip that reaches silence at
 * its midpoint and rises back. apply multiplies every channel of a block by the gain of each frame
 * and advances the position. isActive turns false once the dip has finished.
 */
#include "effects/SwitchFade.h"

#include <gtest/gtest.h>

namespace
{
// Feeds blocks of ones, blockSize frames at a time, and records the gain each frame received,
// checking that both channels got the same gain.
std::vector<float> gains (dsp::SwitchFade& fade, int frames, int blockSize)
{
    std::vector<float> out;
    for (int done = 0; done < frames; done += blockSize)
    {
        const auto n = std::min (blockSize, frames - done);
        juce::AudioBuffer<float> block (2, n);
        for (int i = 0; i < n; ++i)
            block.setSample (0, i, 1.0f), block.setSample (1, i, 1.0f);
        fade.apply (block);
        for (int i = 0; i < n; ++i)
        {
            EXPECT_EQ (block.getSample (0, i), block.getSample (1, i));
            out.push_back (block.getSample (0, i));
        }
    }
    return out;
}
} // namespace

TEST (SwitchFade, DipsToSilenceAtHalfTheLengthAndBack)
{
    dsp::SwitchFade fade;
    fade.start (10);
    const auto g = gains (fade, 12, 12);
    // For length 10 the gain at frame i is ((i - 5) / 5)^2: frame 1 gives 0.64, frame 5 gives 0,
    // and frames past the length stay at 1.
    const std::vector<float> expected { 1.0f, 0.64f, 0.36f, 0.16f, 0.04f, 0.0f, 0.04f, 0.16f, 0.36f, 0.64f, 1.0f, 1.0f };
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (g[i], expected[i], 1e-6f) << i;
    EXPECT_FALSE (fade.isActive());
}

TEST (SwitchFade, OutputDoesNotDependOnBlockBoundaries)
{
    for (const auto blockSize : { 1, 3, 7, 64 })
    {
        dsp::SwitchFade whole, split;
        whole.start (50);
        split.start (50);
        // Blocks of 1, 3, 7 or 64 frames must give the same gains as one block, so the position
        // has to carry over between apply calls.
        EXPECT_EQ (gains (whole, 60, 60), gains (split, 60, blockSize)) << blockSize;
    }
}

TEST (SwitchFade, RestartKeepsTheGainContinuous)
{
    // Restarted at several points of a rising dip, the next gain stays next to the last one.
    for (const auto stopAt : { 12, 16, 19 })
    {
        dsp::SwitchFade fade;
        fade.start (20);
        const auto before = gains (fade, stopAt, stopAt).back();

        // Restarting during the rise must not jump back to full gain: the next gain stays within
        // 0.25 of the last one and the fade stays active.
        fade.start (20);
        const auto after = gains (fade, 1, 1).front();
        EXPECT_NEAR (after, before, 0.25f) << stopAt;
        EXPECT_TRUE (fade.isActive());

        // It still dips to silence before it ends.
        const auto rest = gains (fade, 25, 25);
        // The restarted dip still reaches zero and ends within 25 frames.
        EXPECT_NEAR (*std::min_element (rest.begin(), rest.end()), 0.0f, 1e-6f);
        EXPECT_FALSE (fade.isActive());
    }

    // Restarted while still falling, it starts a new dip from the top as before.
    dsp::SwitchFade fade;
    fade.start (20);
    gains (fade, 5, 5);
    fade.start (20);
    // Restarted during the fall, the position returns to 0.
    EXPECT_EQ (fade.getPosition(), 0);
}

TEST (SwitchFade, ClearStopsAndAChannelLessBlockOnlyAdvances)
{
    dsp::SwitchFade fade;
    fade.start (10);
    // A block with no channels still advances the position by its 4 frames.
    juce::AudioBuffer<float> empty (0, 4);
    fade.apply (empty);
    EXPECT_EQ (fade.getPosition(), 4);

    fade.clear();
    EXPECT_FALSE (fade.isActive());
    // After clear, every frame passes at gain 1.
    EXPECT_EQ (gains (fade, 4, 4), std::vector<float> (4, 1.0f));
}
