#include "sampler/StreamResampler.h"
#include "SamplerTestSignals.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

using sampler::StreamResampler;

namespace
{
// Writes the input in pieces of the given sizes (cycling), reading after each, as the engine does.
std::vector<float> resample (const std::vector<float>& input, double step, std::vector<int> pieces, int skip = 0)
{
    StreamResampler r;
    r.prepare (1, 4096);
    r.reset (skip);
    std::vector<float> out;
    std::vector<float> chunk (8192);
    size_t done = 0;
    for (size_t p = 0; done < input.size(); ++p)
    {
        const auto n = std::min ((size_t) pieces[p % pieces.size()], input.size() - done);
        const float* in[] = { input.data() + done };
        done += (size_t) r.write (in, (int) n);
        for (;;)
        {
            float* o[] = { chunk.data() };
            const auto made = r.read (o, (int) chunk.size(), step);
            out.insert (out.end(), chunk.begin(), chunk.begin() + made);
            if (made == 0)
                break;
        }
    }
    return out;
}

std::vector<float> tone (double frequency, int frames, float amplitude = 0.5f)
{
    std::vector<float> x ((size_t) frames);
    for (int i = 0; i < frames; ++i)
        x[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampler_test::rate);
    return x;
}

double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (auto i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) (to - from));
}
} // namespace

// The pitch moves by exactly the step and the level stays, up to the top of the band; what
// would land above the output's Nyquist frequency is removed instead of folding back.
TEST (StreamResampler, ShiftsPitchByTheStepKeepsTheBandAndFoldsNothingBack)
{
    struct Case
    {
        double frequency, step;
        bool passes;
    };
    const Case cases[] = {
        { 110.0, 1.0, true }, { 110.0, std::pow (2.0, 7.0 / 12.0), true }, { 440.0, 0.5, true },
        { 1000.0, 2.0 * std::pow (2.0, 11.0 / 12.0), true }, { 9000.0, 2.0, true }, { 19000.0, 1.0, true },
        { 15000.0, 2.0, false }, { 9000.0, 3.7, false }, { 22000.0, 1.25, false },
    };
    const int frames = 96000;
    for (const auto& c : cases)
    {
        const auto out = resample (tone (c.frequency, frames), c.step, { 512, 300, 1999 });
        ASSERT_GT (out.size(), (size_t) (frames / c.step) - 200) << c.frequency << " x " << c.step;
        const auto from = out.size() / 4, to = out.size() - 200;
        const auto level = 20.0 * std::log10 (rms (out, from, to) / (0.5 / std::sqrt (2.0)));
        if (c.passes)
        {
            EXPECT_NEAR (level, 0.0, 0.1) << c.frequency << " x " << c.step;
            std::vector<float> window (out.begin() + (long) from, out.begin() + (long) to);
            const auto expected = c.frequency * c.step;
            EXPECT_NEAR (sampler_test::frequency (window, 0, (int) window.size()), expected, expected * 1.0e-4) << c.frequency << " x " << c.step;
        }
        else
        {
            EXPECT_LT (level, -60.0) << c.frequency << " x " << c.step;
        }
    }
}

// The stream does not depend on how it is cut into writes, and a skip drops exactly the first
// frames: an impulse at input frame skip + 1000 comes out at 1000 / step.
TEST (StreamResampler, OutputIsIndependentOfTheWritesAndSkipsExactly)
{
    auto input = tone (3000.0, 40000);
    const auto a = resample (input, 1.37, { 40000 });
    const auto b = resample (input, 1.37, { 1, 7, 64, 333, 2048 });
    ASSERT_EQ (a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ (a[i], b[i]) << i;

    for (const auto step : { 0.5, 1.0, 2.0 })
    {
        std::vector<float> impulse (20000, 0.0f);
        impulse[2500 + 1000] = 1.0f;
        const auto out = resample (impulse, step, { 256 }, 2500);
        size_t loudest = 0;
        for (size_t i = 1; i < out.size(); ++i)
            if (std::abs (out[i]) > std::abs (out[loudest]))
                loudest = i;
        EXPECT_EQ ((double) loudest, 1000.0 / step) << step;
    }
}

// Every output frame is the windowed sinc evaluated afresh at its read position, whichever way
// the taps are looked up: compared with that sum in double precision over noise, at steps at,
// below and above 1 and at read positions that fall between the table's entries.
TEST (StreamResampler, EachFrameIsTheWindowedSincAtItsReadPosition)
{
    constexpr double pi = juce::MathConstants<double>::pi;
    constexpr double zc = StreamResampler::zeroCrossings;
    auto besselI0 = [] (double x)
    {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 40; ++k)
        {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
        }
        return sum;
    };
    auto kernel = [&] (double u)
    {
        if (u >= zc)
            return 0.0;
        const auto x = pi * 0.92 * u;
        const auto r = u / zc;
        return 0.92 * (u == 0.0 ? 1.0 : std::sin (x) / x) * besselI0 (9.0 * std::sqrt (1.0 - r * r)) / besselI0 (9.0);
    };

    std::vector<float> input (6000);
    juce::Random random (3);
    for (auto& x : input)
        x = random.nextFloat() * 2.0f - 1.0f;

    for (const auto step : { 1.0, 0.75, 0.3331, 1.0 + 1.0 / 1024.0, 1.37, 2.5, 7.9 })
    {
        const auto out = resample (input, step, { 700, 129 });
        const auto scale = std::min (1.0, 1.0 / step);
        const auto reach = zc / scale;
        int checked = 0;
        for (size_t j = 0; j < out.size(); j += 7)
        {
            const auto position = (double) j * step;
            if (position - reach < 0.0 || position + reach >= (double) input.size())
                continue;
            double expected = 0.0;
            for (auto n = (int) std::ceil (position - reach); n <= (int) std::floor (position + reach); ++n)
                expected += (double) input[(size_t) n] * scale * kernel (std::abs ((double) n - position) * scale);
            ASSERT_NEAR (out[j], expected, 1.0e-4) << "step " << step << ", frame " << j;
            ++checked;
        }
        EXPECT_GT (checked, 50) << step;
    }
}
