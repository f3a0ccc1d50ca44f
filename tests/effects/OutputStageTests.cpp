/*
 * Tests the output stage effects one stereo frame at a time: the dry/wet mix, the output gain in
 * decibels and the limiter. Each is set up, given its parameters and run through
 * processWithEnable, which rewrites the two samples in place. Where parameters are smoothed,
 * settle from the shared helpers runs the effect long enough for glides to finish before exact
 * values are checked. The mix takes its dry input from setDry before each frame, and the processed
 * samples passed in count as the wet side.
 */
#include "effects/Limiter.h"
#include "effects/MixEffect.h"
#include "effects/VolumeStereo.h"
#include "EffectTestHelpers.h"

#include <gtest/gtest.h>

using namespace effects_testing;

// At mix 0 the output equals the values given to setDry, and at mix 100 it equals the processed
// samples passed in; a full second of frames lets any mix smoothing finish, which is why exact
// equality can be checked.
TEST (MixEffect, NoMixGivesExactlyTheChainInput)
{
    BorrinDSP::MixEffect mix;
    mix.setup (2, 48000.0);
    mix.setMixEnabled (true);
    mix.setMix (0.0f);

    float l = 0.0f, r = 0.0f;
    for (int i = 0; i < 48000; ++i)
    {
        // The samples are reset every frame because processWithEnable overwrites them in place.
        l = 0.7f, r = -0.2f;
        mix.setDry (0.1f, 0.3f);
        mix.processWithEnable (l, r);
    }
    EXPECT_EQ (l, 0.1f);
    EXPECT_EQ (r, 0.3f);

    mix.setMix (100.0f);
    for (int i = 0; i < 48000; ++i)
    {
        l = 0.7f, r = -0.2f;
        mix.setDry (0.1f, 0.3f);
        mix.processWithEnable (l, r);
    }
    EXPECT_EQ (l, 0.7f);
    EXPECT_EQ (r, -0.2f);
}

TEST (MixEffect, SwitchedOffItGlidesToTheInputOver20ms)
{
    BorrinDSP::MixEffect mix;
    mix.setup (2, 48000.0);
    mix.setMixEnabled (true);
    mix.setMix (100.0f);
    settle (mix, 0.1, 48000.0);

    // Switching the mix off glides the output from the wet 1.0 towards the dry 0.0; 20 ms at 48
    // kHz is 960 frames, so frame 959 is near 0.01, and by 4800 frames (100 ms) the wet part has
    // gone.
    mix.setMixEnabled (false);
    std::vector<float> out;
    for (int i = 0; i < 4800; ++i)
    {
        float l = 1.0f, r = 1.0f;
        mix.setDry (0.0f, 0.0f);
        mix.processWithEnable (l, r);
        out.push_back (l);
    }
    EXPECT_GT (out[0], 0.99f);
    EXPECT_NEAR (out[959], 0.01f, 0.002f); // 20 ms
    EXPECT_LT (out.back(), 1e-9f);

    // It settles on exactly the input.
    settle (mix, 1.0, 48000.0);
    float l = 1.0f, r = 1.0f;
    mix.setDry (0.5f, 0.25f);
    mix.processWithEnable (l, r);
    EXPECT_EQ (l, 0.5f);
    EXPECT_EQ (r, 0.25f);
}

TEST (VolumeStereo, OutputGainFollowsDecibels)
{
    // The gain follows 10^(dB/20): -48 dB gives 10^-2.4 ≈ 0.00398 and +12 dB gives 10^0.6 ≈ 3.981;
    // every tolerance is relative, 0.1% of the expected gain.
    for (const auto [db, gain] : { std::pair { -48.0f, 0.00398f }, { 0.0f, 1.0f }, { 12.0f, 3.981f } })
    {
        BorrinDSP::VolumeStereo volume;
        volume.setup (2, 48000.0);
        volume.setGainDb (db);
        EXPECT_NEAR (volume.getGainTarget(), gain, gain * 1e-3f) << db;
        // The gain is smoothed towards its target, so the effect is settled before the single
        // checked frame.
        settle (volume, 0.5, 48000.0);

        float l = 0.5f, r = -0.25f;
        volume.processWithEnable (l, r);
        EXPECT_NEAR (l, 0.5f * gain, 0.5f * gain * 1e-3f) << db;
        EXPECT_NEAR (r, -0.25f * gain, 0.25f * gain * 1e-3f) << db;
    }
}

namespace
{
// The processor's limiter settings.
void setUp (BorrinDSP::Limiter& limiter, double rate)
{
    // A threshold of 0 dB sets a ceiling of 1.0, and knee 0 makes the limit hard.
    limiter.setThreshold (0.0f);
    limiter.setRelease (250.0f);
    limiter.setKnee (0.0f);
    limiter.setup (2, rate);
    // Settling lets startup smoothing finish before the first checked frame.
    settle (limiter, 0.1, rate);
}
} // namespace

TEST (Limiter, BringsAPeakDownToTheCeilingAndReleasesOver250ms)
{
    const double rate = 48000.0;
    BorrinDSP::Limiter limiter;
    setUp (limiter, rate);

    // The 1.5 peak needs a gain of 1/1.5, and r comes out as 0.5/1.5 ≈ 0.3333, so both channels
    // are reduced by the gain the louder one needs.
    float l = 1.5f, r = 0.5f;
    limiter.processWithEnable (l, r);
    EXPECT_NEAR (l, 1.0f, 1e-6f);
    EXPECT_NEAR (r, 0.3333333f, 1e-6f);

    l = 0.5f, r = 0.5f;
    limiter.processWithEnable (l, r);
    // 20·log10(1/1.5) ≈ -3.52 dB, so on the next quiet frame almost all of the reduction is still
    // applied.
    EXPECT_NEAR (limiter.getLastReductionDb(), -3.52f, 0.01f);

    // 12000 frames is 250 ms at 48 kHz; by then the reduction has released to a hundredth of its
    // starting value in dB.
    for (int i = 1; i < 12000; ++i) // 250 ms
    {
        l = 0.5f, r = 0.5f;
        limiter.processWithEnable (l, r);
    }
    EXPECT_NEAR (limiter.getLastReductionDb(), -0.0352f, 0.003f);
}

TEST (Limiter, HotRandomInputAt12dBNeverExceedsTheCeiling)
{
    const double rate = 44100.0;
    BorrinDSP::VolumeStereo volume;
    BorrinDSP::Limiter limiter;
    volume.setup (2, rate);
    volume.setGainDb (12.0f);
    setUp (limiter, rate);
    settle (volume, 0.1, rate);

    // The fixed seed makes the run repeatable; left gets full-scale bursts for 100 of every 5000
    // frames and 0.3 otherwise, and the +12 dB gain pushes both channels well past the ceiling.
    juce::Random random (17);
    auto largest = 0.0f;
    for (int i = 0; i < (int) rate * 10; ++i)
    {
        auto l = (random.nextFloat() * 2.0f - 1.0f) * (i % 5000 < 100 ? 1.0f : 0.3f);
        auto r = random.nextFloat() * 2.0f - 1.0f;
        volume.processWithEnable (l, r);
        limiter.processWithEnable (l, r);
        largest = std::max ({ largest, std::abs (l), std::abs (r) });
    }
    // The largest sample must reach the ceiling but never pass it.
    EXPECT_LE (largest, 1.0f + 1e-6f);
    EXPECT_GT (largest, 0.99f);
}

TEST (Limiter, QuietSignalPassesUntouchedAndInfinityDoesNotBreakIt)
{
    BorrinDSP::Limiter limiter;
    setUp (limiter, 48000.0);

    // Below the threshold the samples pass bit for bit.
    float l = 0.25f, r = -0.5f;
    limiter.processWithEnable (l, r);
    EXPECT_EQ (l, 0.25f);
    EXPECT_EQ (r, -0.5f);

    // An infinite sample must not leave the gain stuck: after three seconds of 0.25 the output is
    // back at the input level.
    l = std::numeric_limits<float>::infinity(), r = 0.0f;
    limiter.processWithEnable (l, r);
    for (int i = 0; i < 48000 * 3; ++i)
    {
        l = 0.25f, r = 0.25f;
        limiter.processWithEnable (l, r);
    }
    EXPECT_NEAR (l, 0.25f, 1e-4f);
}
