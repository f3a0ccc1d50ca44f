/*
 * Checks the biquad coefficient calculation, the BiquadFilter that uses it, DelayLine and
 * FirstOrderFilter against values worked out by hand. Coefficients are judged without running
 * audio: responseDb evaluates their transfer function on the unit circle. The filters and the
 * delay line are instead driven sample by sample with generated signals and measured with the
 * shared helpers (sine, rms, decibels, pi). Each test builds its own objects, so no state passes
 * between tests.
 */
#include "effects/Biquad.h"
#include "effects/BiquadFilter.h"
#include "effects/DelayLine.h"
#include "effects/FirstOrderFilter.h"
#include "EffectTestHelpers.h"

#include <gtest/gtest.h>
#include <complex>

using namespace effects_testing;

namespace
{
// Magnitude in dB of (b0 + b1 z + b2 z²) / (1 + a1 z + a2 z²) with z = e^(-jω). The stored b and a
// terms are taken as already divided by a0, and a0 itself is never read. At DC z is exactly 1, and
// near Nyquist z is close to -1.
double responseDb (const BorrinDSP::BiquadCoefficients& c, double frequency, double sampleRate)
{
    // ω = 2π f / fs; for example, 1000 Hz at 48 kHz gives ω ≈ 0.1309 rad.
    const auto z = std::polar (1.0, -2.0 * pi * frequency / sampleRate);
    const auto numerator = (double) c.b0 + (double) c.b1 * z + (double) c.b2 * z * z;
    const auto denominator = 1.0 + (double) c.a1 * z + (double) c.a2 * z * z;
    return 20.0 * std::log10 (std::abs (numerator / denominator));
}

// One row of expectations: the type number passed to calculateBiquadCoefficients, its design
// values, and the expected dB at DC, at the design frequency and at Nyquist. A value of -200 marks
// a zero of the response, which is checked only as lying below -100 dB.
struct CookbookCase
{
    const char* name;
    int type;
    float frequency, quality, gainDb;
    double dcDb, centreDb, nyquistDb;
};
} // namespace

// Each type measured where the cookbook pins it: at DC, at its frequency and at Nyquist.
// A quality of 0.5 is Q = 1 / (2 sinh (ln 2 / 2 / 0.5)) = 2/3, so the passes sit at -3.52 dB at f0.
TEST (Biquad, CookbookCoefficientsForTheFiveTypes)
{
    const double rate = 48000.0;
    // Computed rather than typed, so the pass filters' centre expectation is exactly 2/3 expressed
    // in dB.
    const auto q = 20.0 * std::log10 (2.0 / 3.0);
    const CookbookCase cases[] = {
        { "peaking +12", 0, 1000.0f, 0.5f, 12.0f, 0.0, 12.0, 0.0 },
        { "peaking -6", 0, 3000.0f, 2.0f, -6.0f, 0.0, -6.0, 0.0 },
        { "low shelf +6", 1, 500.0f, 1.0f, 6.0f, 6.0, 3.0, 0.0 },
        { "high shelf -6", 2, 180.0f, 0.5f, -6.0f, 0.0, -3.0, -6.0 },
        { "lowpass", 3, 2000.0f, 0.5f, 0.0f, 0.0, q, -200.0 },
        { "highpass", 4, 2000.0f, 0.5f, 0.0f, -200.0, q, 0.0 },
    };

    for (const auto& c : cases)
    {
        const auto k = BorrinDSP::calculateBiquadCoefficients (c.type, c.frequency, c.quality, c.gainDb, (float) rate);
        const auto tolerance = 0.02;
        // A true zero gives log10(0) = -inf, which EXPECT_NEAR cannot compare. Such rows therefore
        // probe 1 mHz inside the band edge and only require the response to be below -100 dB.
        if (c.dcDb > -100.0)
            EXPECT_NEAR (responseDb (k, 0.0, rate), c.dcDb, tolerance) << c.name;
        else
            EXPECT_LT (responseDb (k, 1e-3, rate), -100.0) << c.name;
        // At the design frequency the peaking rows expect their full gain, while the shelves
        // expect half their gain in dB (+3 of +6, -3 of -6).
        EXPECT_NEAR (responseDb (k, c.frequency, rate), c.centreDb, tolerance) << c.name;
        if (c.nyquistDb > -100.0)
            EXPECT_NEAR (responseDb (k, rate / 2.0, rate), c.nyquistDb, tolerance) << c.name;
        else
            EXPECT_LT (responseDb (k, rate / 2.0 - 1e-3, rate), -100.0) << c.name;
    }

    // The stored a0 is the raw one; a lowpass's a0 is 1 + alpha.
    const auto lp = BorrinDSP::calculateBiquadCoefficients (3, 2000.0f, 0.5f, 0.0f, 48000.0f);
    // ω0 = 2π·2000/48000 ≈ 0.2618, and alpha = sin(ω0)/(2Q) with Q = 2/3. That gives a0 ≈ 1 +
    // 0.2588/1.333 ≈ 1.194, which shows the stored a0 is not normalised to 1.
    const auto w = 2.0 * pi * 2000.0 / 48000.0;
    EXPECT_NEAR (lp.a0, 1.0 + std::sin (w) / (2.0 * 2.0 / 3.0), 1e-5);

    // A type number outside 0–4 is expected to give zero a0 and b0, so an unknown type yields no
    // filter at all.
    const auto none = BorrinDSP::calculateBiquadCoefficients (7, 1000.0f, 0.5f, 0.0f, 48000.0f);
    EXPECT_EQ (none.a0, 0.0f);
    EXPECT_EQ (none.b0, 0.0f);
}

// At 40 kHz and below, 20 kHz lands on (or above) Nyquist: the filters must stay stable.
TEST (Biquad, FiltersAtTheTopOfTheBandStayStableAtLowRates)
{
    // At 44.1 kHz, 20 kHz sits just below Nyquist (22.05 kHz), so that rate runs as a control next
    // to the three rates where 20 kHz reaches or passes Nyquist.
    for (const auto rate : { 22050.0f, 32000.0f, 40000.0f, 44100.0f })
    {
        BorrinDSP::BiquadFilter lowpass (3, 20000.0f, 0.5f);
        // By the mapping in the comment above the first test, a quality of 9 is Q ≈ 13, a sharp
        // resonance and the harder case for stability.
        BorrinDSP::BiquadFilter highpass (4, 20000.0f, 9.0f);
        lowpass.setSampleRate (rate);
        highpass.setSampleRate (rate);

        // Poles strictly inside the unit circle (the stability triangle), with margin for float.
        for (const auto* filter : { &lowpass, &highpass })
        {
            // For the denominator 1 + a1 z⁻¹ + a2 z⁻², the poles lie inside the circle when a2 < 1
            // and |a1| < 1 + a2. The 1e-4 margin keeps float rounding from placing a pole on the
            // circle.
            const auto& k = filter->getCoefficients();
            EXPECT_LT (k.a2, 1.0f - 1e-4f) << rate;
            EXPECT_LT (std::abs (k.a1), 1.0f + k.a2 - 1e-4f) << rate;
        }

        // The fixed seed makes the noise, and so the result, the same on every run. Twenty seconds
        // of uniform noise in [-1, 1) go through both filters, and a peak under 50 counts as
        // bounded.
        juce::Random random (7);
        auto largest = 0.0f;
        for (int i = 0; i < (int) rate * 20; ++i)
        {
            const auto x = random.nextFloat() * 2.0f - 1.0f;
            largest = std::max (largest, std::abs (lowpass.processLeft (x)));
            largest = std::max (largest, std::abs (highpass.processLeft (x)));
        }
        EXPECT_LT (largest, 50.0f) << rate;
    }

    // Nothing changes at the common rates.
    BorrinDSP::BiquadFilter at44 (3, 20000.0f, 0.5f);
    at44.setSampleRate (44100.0f);
    // The coefficients are compared with exact equality, so BiquadFilter must give at 44.1 kHz the
    // same bits that calculateBiquadCoefficients gives with zero gain.
    const auto expected = BorrinDSP::calculateBiquadCoefficients (3, 20000.0f, 0.5f, 0.0f, 44100.0f);
    EXPECT_EQ (at44.getCoefficients().b0, expected.b0);
    EXPECT_EQ (at44.getCoefficients().a1, expected.a1);
}

TEST (Biquad, NonFiniteInputDoesNotPoisonTheState)
{
    // An infinity and a NaN go in first, then 100 samples of 0.5. The 1 kHz lowpass has settled by
    // then, so its output must be finite and near the input (above 0.4), showing the bad values
    // left nothing in its state.
    BorrinDSP::BiquadFilter filter (3, 1000.0f, 0.5f);
    filter.setSampleRate (48000.0f);
    filter.processLeft (std::numeric_limits<float>::infinity());
    filter.processLeft (std::numeric_limits<float>::quiet_NaN());
    auto last = 0.0f;
    for (int i = 0; i < 100; ++i)
        last = filter.processLeft (0.5f);
    EXPECT_TRUE (std::isfinite (last));
    EXPECT_GT (last, 0.4f);
}

TEST (DelayLine, DelaysByWholeAndFractionalFrames)
{
    // The phase of a 1 kHz tone through the line, for a delay given in frames at 48 kHz.
    const auto phaseAfter = [] (float frames)
    {
        // A line spanning 0.1 to 50 ms. Each call of the lambda builds a fresh line, so the
        // measurements do not share state.
        BorrinDSP::DelayLine line (0.1f, 50.0f);
        line.setup (48000.0f);
        line.setDelayMs (frames / 48.0f);
        const auto input = sine (1000.0, 48000.0, 9600);
        // From frame 4800 (0.1 s) on, the output is correlated with the 1 kHz cosine and sine;
        // atan2 of the two sums gives the tone's phase. Frames 4800 to 9599 hold exactly 100
        // periods.
        double re = 0.0, im = 0.0;
        for (size_t i = 0; i < input.size(); ++i)
        {
            const auto y = line.process (input[i]);
            if (i >= 4800)
            {
                re += y * std::cos (2.0 * pi * 1000.0 * (double) i / 48000.0);
                im += y * std::sin (2.0 * pi * 1000.0 * (double) i / 48000.0);
            }
        }
        return std::atan2 (im, re);
    };

    // ≈ 0.1309 rad per frame, so 10.5 frames should lag 10 frames by ≈ 0.0654 rad, and 13 frames
    // by ≈ 0.3927 rad.
    const auto radiansPerFrame = 2.0 * pi * 1000.0 / 48000.0;
    const auto at10 = phaseAfter (10.0f);
    // Phases are taken relative to the 10-frame delay so that any fixed offset cancels.
    // std::remainder folds the difference into [-π, π] before abs, so a wrap past ±π does not
    // count as a lag.
    const auto lag = [&] (float frames) { return std::abs (std::remainder (phaseAfter (frames) - at10, 2.0 * pi)); };
    EXPECT_NEAR (lag (10.5f), 0.5 * radiansPerFrame, 0.005);
    EXPECT_NEAR (lag (13.0f), 3.0 * radiansPerFrame, 0.005);

    // The clamp and the guards: beyond the maximum, negative and NaN times.
    BorrinDSP::DelayLine line (0.1f, 50.0f);
    // At 1 kHz one frame is 1 ms. The expectations are that getDelayMs reports the requested 500
    // ms although it exceeds the constructor's 50 ms, that a NaN keeps the previous value, and
    // that a negative time reads back as 0.
    line.setup (1000.0f);
    line.setDelayMs (500.0f);
    EXPECT_EQ (line.getDelayMs(), 500.0f);
    line.setDelayMs (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (line.getDelayMs(), 500.0f);
    line.setDelayMs (-3.0f);
    EXPECT_EQ (line.getDelayMs(), 0.0f);
    EXPECT_TRUE (std::isfinite (line.process (1.0f)));
}

TEST (DelayLine, UnpreparedLineIsSilentInsteadOfCrashing)
{
    // No setup call, so the line has no sample rate; with a delay set, process must still return
    // 0.
    BorrinDSP::DelayLine line (5.0f, 4999.0f);
    line.setDelayMs (100.0f);
    EXPECT_EQ (line.process (1.0f), 0.0f);
}

TEST (FirstOrderFilter, HalfPowerAtItsFrequency)
{
    for (const auto highpass : { false, true })
    {
        BorrinDSP::FirstOrderFilter filter (highpass, 1000.0f);
        filter.setup (48000.0f);
        // Two seconds of 1 kHz are generated, and only the second one (from frame 48000) is
        // measured, so the filter's start-up transient is left out.
        const auto input = sine (1000.0, 48000.0, 96000);
        std::vector<float> output;
        for (auto x : input)
            output.push_back (filter.process (x));
        EXPECT_NEAR (decibels (rms (output, 48000) / rms (input, 48000)), -3.01, 0.05) << highpass;
    }
}
