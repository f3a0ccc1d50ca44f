/*
 * Tests the reverb built from eight delay lines per set. X sets the decay time and the feedback
 * gain of each line, and Y sets the wet level. Each line's gain is 0.001^(lineMs / decayMs), so a
 * signal loses 60 dB over the decay time whatever the line length. The tests check those gains
 * directly and measure impulse and noise responses for level, crossfeed and stability.
 */
#include "effects/XY_Reverb.h"
#include "EffectTestHelpers.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

using namespace effects_testing;

TEST (XY_Reverb, XSetsTheDecayAndTheLineGains)
{
    BorrinDSP::XY_Reverb reverb;
    reverb.setup (2, 48000.0);

    reverb.setX (0.0f);
    // X 0 gives no decay, and every line gain is 0.
    EXPECT_EQ (reverb.getDecayMs(), 0.0f);
    for (int line = 0; line < 8; ++line)
        EXPECT_EQ (reverb.getLineGain (0, line), 0.0f);

    reverb.setX (50.0f);
    // Half of X gives a quarter of the longest decay, 2500 ms against 10000 ms at X 100.
    EXPECT_FLOAT_EQ (reverb.getDecayMs(), 2500.0f);
    EXPECT_NEAR (reverb.getLineGain (0, 0), std::pow (0.001, 29.7 / 2500.0), 1e-5);

    reverb.setX (100.0f);
    EXPECT_FLOAT_EQ (reverb.getDecayMs(), 10000.0f);
    EXPECT_NEAR (reverb.getLineGain (1, 7), std::pow (0.001, 69.3 / 10000.0), 1e-5);
}

TEST (XY_Reverb, NoWetLevelLeavesTheInputUnchanged)
{
    BorrinDSP::XY_Reverb reverb;
    reverb.setup (2, 48000.0);
    reverb.setX (100.0f);
    // With Y at 0 the output must equal the input bit for bit, even at the longest decay.
    reverb.setY (0.0f);
    settle (reverb, 0.1, 48000.0);

    juce::Random random (11);
    std::vector<float> left, right;
    for (int i = 0; i < 48000; ++i)
    {
        left.push_back (random.nextFloat() - 0.5f);
        right.push_back (random.nextFloat() - 0.5f);
    }
    const auto out = run (reverb, left, right);
    EXPECT_EQ (out.left, left);
    EXPECT_EQ (out.right, right);
}

TEST (XY_Reverb, WetLevelAddsATailThatCrossesChannels)
{
    const double rate = 48000.0;
    BorrinDSP::XY_Reverb reverb;
    reverb.setup (2, rate);
    reverb.setX (50.0f);
    reverb.setY (100.0f);
    settle (reverb, 0.2, rate);

    // An impulse on the left only.
    std::vector<float> left (48000, 0.0f), right (48000, 0.0f);
    left[0] = 1.0f;
    const auto out = run (reverb, left, right);
    // The dry impulse passes at full level, so the wet tail is added on top rather than
    // crossfaded.
    EXPECT_EQ (out.left[0], 1.0f);
    EXPECT_GT (rms (out.left, 1, 24000), 1e-4);
    // Right gets a tail although only left received the impulse.
    EXPECT_GT (rms (out.right, 1, 24000), 1e-5);
    // Nothing arrives before the shortest line (29.7 ms).
    EXPECT_EQ (peak (out.left, 1, 1400), 0.0f);
}

TEST (XY_Reverb, LongestDecayStaysStable)
{
    const double rate = 44100.0;
    BorrinDSP::XY_Reverb reverb;
    reverb.setup (2, rate);
    reverb.setX (100.0f);
    reverb.setY (100.0f);

    // Half a second of loud noise, then ten seconds of silence: the energy of every second falls.
    juce::Random random (13);
    const auto burst = (int) (rate / 2);
    std::vector<float> left ((size_t) (rate * 10.5), 0.0f), right (left.size(), 0.0f);
    for (int i = 0; i < burst; ++i)
    {
        left[(size_t) i] = random.nextFloat() * 2.0f - 1.0f;
        right[(size_t) i] = random.nextFloat() * 2.0f - 1.0f;
    }
    juce::ScopedNoDenormals noDenormals; // as on the audio thread
    const auto out = run (reverb, left, right);
    ASSERT_TRUE (allFinite (out.left) && allFinite (out.right));

    double previous = std::numeric_limits<double>::max();
    for (int second = 0; second < 10; ++second)
    {
        const auto from = (size_t) (burst + second * rate);
        const auto energy = rms (out.left, from, from + (size_t) rate) + rms (out.right, from, from + (size_t) rate);
        // The energy of each one-second window must not rise above the one before; the 1e-30 slack
        // allows equal values once the tail has died away.
        EXPECT_LE (energy, previous + 1e-30) << second;
        previous = energy;
    }
    // By the last second the tail is almost gone.
    EXPECT_LT (previous, 1e-3);
}

TEST (XY_Reverb, NoDecayLeavesOnlyTheSinglePassThroughTheLines)
{
    const double rate = 48000.0;
    BorrinDSP::XY_Reverb reverb;
    reverb.setup (2, rate);
    reverb.setX (0.0f);
    reverb.setY (100.0f);
    settle (reverb, 0.2, rate);

    juce::ScopedNoDenormals noDenormals;
    const auto out = run (reverb, impulse (48000));
    // With X 0 the impulse still passes once through the lines.
    EXPECT_GT (peak (out.left, 1400, 3400), 1e-3f); // 29.7 to 69.3 ms
    // From 300 ms (14400 frames) on, the output is below 1e-4.
    EXPECT_LT (peak (out.left, 14400), 1e-4f);      // nothing recirculates
}
