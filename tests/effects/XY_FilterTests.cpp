/*
 * Tests the XY filter on its own and together with the lofi. X below its centre moves a lowpass
 * down from 20 kHz, and above it moves a highpass up from 20 Hz. Y adds resonance. PreparedFilter
 * applies X and Y and settles for half a second, so smoothing has finished before sineGainDb
 * measures the gain of a steady tone.
 */
#include "effects/XY_Filter.h"
#include "effects/XY_Lofi.h"
#include "EffectTestHelpers.h"

#include <gtest/gtest.h>

using namespace effects_testing;

namespace
{
struct PreparedFilter
{
    PreparedFilter (float x, float y, double sampleRate = 48000.0)
    {
        filter.setup (2, sampleRate);
        filter.setX (x);
        filter.setY (y);
        settle (filter, 0.5, sampleRate);
    }

    BorrinDSP::XY_Filter filter;
};
} // namespace

TEST (XY_Filter, CentreIsTransparentFrom100HzTo10kHz)
{
    for (const auto rate : { 44100.0, 48000.0 })
    {
        PreparedFilter prepared (50.0f, 0.0f, rate);
        // At the centre the highpass sits at 20 Hz and the lowpass at 20 kHz, so 100 Hz to 10 kHz
        // passes within 0.1 dB at both rates.
        EXPECT_NEAR (prepared.filter.getHighpass().getFrequency(), 20.0f, 0.01f);
        EXPECT_NEAR (prepared.filter.getLowpass().getFrequency(), 20000.0f, 1.0f);
        for (const auto frequency : { 100.0, 1000.0, 5000.0, 10000.0 })
            EXPECT_NEAR (sineGainDb (prepared.filter, frequency, rate), 0.0, 0.1) << rate << " Hz, " << frequency;

        // Y still resonates the lowpass at the top of the band, which lifts 10 kHz a little.
        PreparedFilter resonant (50.0f, 100.0f, rate);
        EXPECT_NEAR (sineGainDb (resonant.filter, 1000.0, rate), 0.0, 0.1) << rate;
        EXPECT_NEAR (sineGainDb (resonant.filter, 10000.0, rate), 0.0, 0.5) << rate;
    }
}

TEST (XY_Filter, BottomRemoves1kHz)
{
    PreparedFilter prepared (0.0f, 0.0f);
    // X 0 pulls the lowpass down to 20 Hz, which puts 1 kHz more than 60 dB down.
    EXPECT_NEAR (prepared.filter.getLowpass().getFrequency(), 20.0f, 0.01f);
    EXPECT_LT (sineGainDb (prepared.filter, 1000.0, 48000.0), -60.0);
}

TEST (XY_Filter, TopIsA20kHzHighpassWhoseResonanceYCannotRaise)
{
    for (const auto y : { 0.0f, 100.0f })
    {
        PreparedFilter prepared (100.0f, y);
        EXPECT_NEAR (prepared.filter.getHighpass().getFrequency(), 20000.0f, 1.0f);
        // At the top the quality stays 0.5 whatever Y is, so no peak forms near 20 kHz.
        EXPECT_NEAR (prepared.filter.getHighpass().getQuality(), 0.5f, 1e-3f);
        EXPECT_LT (sineGainDb (prepared.filter, 1000.0, 48000.0), -60.0);
        EXPECT_LT (sineGainDb (prepared.filter, 10000.0, 48000.0), -10.0);
    }
}

TEST (XY_Filter, YRaisesTheResonanceOfTheMovingFilter)
{
    // Lowpass at 20000 / 1000^(1 - 25/50) = 632 Hz; highpass at 20 x 1000^(25/50) = 632 Hz.
    for (const auto x : { 25.0f, 75.0f })
    {
        PreparedFilter flat (x, 0.0f), resonant (x, 100.0f);
        // Both X 25 and X 75 put the moving filter at 20 · √1000 ≈ 632.5 Hz.
        const auto cutoff = 20.0 * std::sqrt (1000.0);
        // Without resonance the gain at the cutoff is 2/3 in amplitude, about -3.5 dB.
        EXPECT_NEAR (sineGainDb (flat.filter, cutoff, 48000.0), 20.0 * std::log10 (2.0 / 3.0), 0.3) << x;
        // Quality 9 gives Q of about 13: a peak of about +22 dB at the cutoff.
        EXPECT_GT (sineGainDb (resonant.filter, cutoff, 48000.0), 18.0) << x;
    }
}

TEST (XY_Filter, SweepsSmoothlyInsteadOfJumping)
{
    PreparedFilter prepared (50.0f, 0.0f);
    // The jump from the centre to X 0 is applied mid-run, so the output shows the glide.
    prepared.filter.setX (0.0f);
    const auto input = sine (1000.0, 48000.0, 48000);
    const auto output = run (prepared.filter, input);

    // 50 ms smoothing: still mostly open after 5 ms, closed after 200 ms.
    EXPECT_GT (peak (output.left, 0, 240), 0.3f);
    EXPECT_LT (peak (output.left, 9600, 48000), 0.001f);
}

// At 32 kHz the 20 kHz filters sit above Nyquist; noise through the filter and the lofi
// (whose delay lines have 20 kHz lowpasses) must stay bounded for a long run.
TEST (XY_Filter, LongNoiseRunAtLowRatesWithTheLofiShowsNoGrowth)
{
    // 20 kHz lies at or above Nyquist at all three rates: 16 kHz at 32000, 11025 Hz at 22050 and
    // exactly 20 kHz at 40000.
    for (const auto rate : { 32000.0, 22050.0, 40000.0 })
    {
        BorrinDSP::XY_Filter filter;
        BorrinDSP::XY_Lofi lofi;
        filter.setup (2, rate);
        lofi.setup (2, rate);
        filter.setX (100.0f);
        filter.setY (100.0f);
        lofi.setX (100.0f);
        lofi.setY (50.0f);

        juce::Random random (3);
        auto early = 0.0f, late = 0.0f;
        const auto numFrames = (int) rate * 30;
        for (int i = 0; i < numFrames; ++i)
        {
            auto l = random.nextFloat() * 2.0f - 1.0f;
            auto r = random.nextFloat() * 2.0f - 1.0f;
            // setDry is called before each effect so that each one takes its own input as the dry
            // signal.
            filter.setDry (l, r);
            filter.processWithEnable (l, r);
            lofi.setDry (l, r);
            lofi.processWithEnable (l, r);
            ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << rate << " at " << i;
            (i < numFrames / 2 ? early : late) = std::max (i < numFrames / 2 ? early : late, std::max (std::abs (l), std::abs (r)));
        }
        // The peak of the second half must stay under 4 and under about twice the first half's, so
        // the level does not grow.
        EXPECT_LT (late, 4.0f) << rate;
        EXPECT_LT (late, early * 2.0f + 0.1f) << rate;
    }
}
