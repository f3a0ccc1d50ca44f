/*
 * Tests the lofi effect. X sets the flutter of six units and the level of a modulated wet copy. Y
 * sets the drive and the release. The tests feed noise, sines and silence through the run helper
 * and measure the output level, the harmonic distortion and how far the tone spreads.
 */
#include "effects/XY_Lofi.h"
#include "EffectTestHelpers.h"

#include <gtest/gtest.h>

using namespace effects_testing;

namespace
{
// Returns the root-sum-square amplitude of harmonics 2 to 9 divided by the fundamental's
// amplitude, each measured with amplitudeAt over samples from..to.
double harmonicDistortion (const std::vector<float>& x, double fundamental, double rate, size_t from, size_t to)
{
    const auto base = amplitudeAt (x, fundamental, rate, from, to);
    double harmonics = 0.0;
    for (int h = 2; h <= 9; ++h)
    {
        const auto a = amplitudeAt (x, fundamental * h, rate, from, to);
        harmonics += a * a;
    }
    return std::sqrt (harmonics) / base;
}
} // namespace

TEST (XY_Lofi, NoFlutterAndNoDrivePassTheInput)
{
    BorrinDSP::XY_Lofi lofi;
    lofi.setup (2, 48000.0);
    lofi.setX (0.0f);
    lofi.setY (0.0f);
    settle (lofi, 0.2, 48000.0);

    juce::Random random (5);
    std::vector<float> left, right;
    for (int i = 0; i < 48000; ++i)
    {
        left.push_back (random.nextFloat() * 2.0f - 1.0f);
        right.push_back (random.nextFloat() * 2.0f - 1.0f);
    }
    const auto out = run (lofi, left, right);
    // With X and Y at 0 the noise must come out bit for bit.
    EXPECT_EQ (out.left, left);
    EXPECT_EQ (out.right, right);
}

TEST (XY_Lofi, DistortionOfASineRisesWithY)
{
    const double rate = 48000.0;
    double previous = -1.0;
    for (const auto y : { 0.0f, 25.0f, 50.0f, 75.0f, 100.0f })
    {
        BorrinDSP::XY_Lofi lofi;
        lofi.setup (2, rate);
        lofi.setX (0.0f);
        lofi.setY (y);
        settle (lofi, 0.2, rate);

        const auto out = run (lofi, sine (200.0, rate, 48000, 0.5f));
        ASSERT_TRUE (allFinite (out.left));
        // Only the second half is measured, so the settling at the start is left out.
        const auto thd = harmonicDistortion (out.left, 200.0, rate, 24000, 48000);
        if (y == 0.0f)
            EXPECT_LT (thd, 1e-4);
        else
            EXPECT_GT (thd, previous * 1.2 + 1e-3) << y;
        previous = thd;
    }
}

TEST (XY_Lofi, XSetsTheFlutterAndWetLevelAndYTheDriveAndRelease)
{
    BorrinDSP::XY_Lofi lofi;
    lofi.setup (2, 44100.0);
    lofi.setX (100.0f);
    lofi.setY (100.0f);
    EXPECT_FLOAT_EQ (lofi.getWetTarget(), 1.0f);
    for (int unit = 0; unit < 6; ++unit)
        EXPECT_FLOAT_EQ (lofi.getFlutterAmount (unit), 1.0f / 1.5f);
    EXPECT_FLOAT_EQ (lofi.getDriveTarget(), 90.0f);
    EXPECT_FLOAT_EQ (lofi.getReleaseMs(), 0.05f);

    lofi.setY (0.0f);
    EXPECT_FLOAT_EQ (lofi.getReleaseMs(), 0.25f);
}

TEST (XY_Lofi, FlutterBendsThePitchAndAddsTheWetCopy)
{
    const double rate = 48000.0;
    BorrinDSP::XY_Lofi lofi;
    lofi.setup (2, rate);
    lofi.setX (100.0f);
    lofi.setY (0.0f);
    settle (lofi, 0.2, rate);

    const auto input = sine (1000.0, rate, 96000, 0.25f);
    const auto out = run (lofi, input);
    ASSERT_TRUE (allFinite (out.left));

    // Dry plus a modulated copy: louder than the dry signal, never more than twice it,
    // and the modulation spreads the tone so the residual after removing the dry sine is large.
    EXPECT_GT (rms (out.left, 48000), rms (input, 48000) * 1.05);
    // A peak of 0.5 is twice the sine's 0.25 amplitude.
    EXPECT_LE (peak (out.left), 0.5f + 1e-3f);
    std::vector<float> residual;
    for (size_t i = 48000; i < input.size(); ++i)
        residual.push_back (out.left[i] - 2.0f * input[i]);
    EXPECT_GT (rms (residual), 0.01);
}

TEST (XY_Lofi, SilenceStaysSilent)
{
    BorrinDSP::XY_Lofi lofi;
    lofi.setup (2, 44100.0);
    lofi.setX (100.0f);
    lofi.setY (100.0f);
    // Even at full X and Y, silent input gives exactly zero out.
    const auto out = run (lofi, std::vector<float> (44100, 0.0f));
    EXPECT_EQ (peak (out.left), 0.0f);
    EXPECT_EQ (peak (out.right), 0.0f);
}
