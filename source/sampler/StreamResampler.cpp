#include "sampler/StreamResampler.h"

#include <array>
#include <cmath>

namespace sampler
{
namespace
{
constexpr int tableResolution = 512;
constexpr double cutoff = 0.92;  // of the output's Nyquist frequency
constexpr double kaiserBeta = 9.0;
constexpr int history = (int) (StreamResampler::zeroCrossings * StreamResampler::maxStep) + 2;
constexpr int zc = StreamResampler::zeroCrossings;

double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// The kernel at a step of 1 from 0 to zeroCrossings input frames in tableResolution steps, and
// the step to each next entry. Zeros run on for two more crossings, so a lookup just past the
// kernel's reach needs no test.
struct Table
{
    static constexpr int size = (zc + 2) * tableResolution + 2;
    std::array<float, size> value {}, slope {};

    // The same kernel by phase: row p holds the entries p, p + 512, ... p + 15 x 512, so the
    // taps of one output frame at a step of 1 lie side by side.
    std::array<std::array<float, zc>, tableResolution + 1> phaseValue {}, phaseSlope {};

    Table()
    {
        for (int i = 0; i < size; ++i)
        {
            const auto u = (double) i / tableResolution;
            if (u >= zc)
                continue;
            const auto x = juce::MathConstants<double>::pi * cutoff * u;
            const auto sinc = u == 0.0 ? 1.0 : std::sin (x) / x;
            const auto r = u / zc;
            value[(size_t) i] = (float) (cutoff * sinc * besselI0 (kaiserBeta * std::sqrt (1.0 - r * r)) / besselI0 (kaiserBeta));
        }
        for (int i = 0; i + 1 < size; ++i)
            slope[(size_t) i] = value[(size_t) i + 1] - value[(size_t) i];
        for (int p = 0; p <= tableResolution; ++p)
            for (int m = 0; m < zc; ++m)
            {
                phaseValue[(size_t) p][(size_t) m] = value[(size_t) (p + m * tableResolution)];
                phaseSlope[(size_t) p][(size_t) m] = slope[(size_t) (p + m * tableResolution)];
            }
    }
};

const Table table;

// The taps of one output frame at a read position `fraction` past `base`: taps[k] weighs
// input frame base - half + 1 + k. The kernel is even, so the taps behind the position read
// it at fraction, 1 + fraction, ... and those ahead at 1 - fraction, 2 - fraction, ...
// The taps at a step above 1 leave out their common factor, the scale, which the caller applies.
void computeTaps (float* taps, int half, double fraction, double scale) noexcept
{
    if (scale == 1.0 && half == zc)
    {
        // At a step of 1 every tap on one side falls on the same phase of the table.
        const auto behind = fraction * tableResolution;
        const auto pb = (int) behind;
        const auto fb = (float) (behind - pb);
        const auto ahead = (1.0 - fraction) * tableResolution;
        const auto pa = (int) ahead;
        const auto fa = (float) (ahead - pa);
        const auto& vb = table.phaseValue[(size_t) pb];
        const auto& sb = table.phaseSlope[(size_t) pb];
        const auto& va = table.phaseValue[(size_t) pa];
        const auto& sa = table.phaseSlope[(size_t) pa];
        for (int m = 0; m < zc; ++m)
        {
            taps[zc - 1 - m] = vb[(size_t) m] + fb * sb[(size_t) m];
            taps[zc + m] = va[(size_t) m] + fa * sa[(size_t) m];
        }
        return;
    }

    // Elsewhere the table positions step evenly; they run in fixed point with 32 fractional
    // bits, exact enough (a table step in 2^32 per tap) and cheaper than a conversion per tap.
    constexpr double one = 4294967296.0;
    const auto stride = (int64_t) std::llround (scale * tableResolution * one);
    auto behind = (int64_t) std::llround (fraction * scale * tableResolution * one);
    auto ahead = stride - behind;
    constexpr auto fractionBits = (int64_t) 0xffffffff;
    constexpr auto toFraction = (float) (1.0 / one);
    for (int m = 0; m < half; ++m)
    {
        const auto ib = (size_t) (behind >> 32);
        taps[half - 1 - m] = table.value[ib] + (float) (behind & fractionBits) * toFraction * table.slope[ib];
        const auto ia = (size_t) (ahead >> 32);
        taps[half + m] = table.value[ia] + (float) (ahead & fractionBits) * toFraction * table.slope[ia];
        behind += stride;
        ahead += stride;
    }
}

// In four running sums, which the compiler keeps in one vector register.
inline float dot (const float* a, const float* b, int n) noexcept
{
    float s[4] {};
    int k = 0;
    for (; k + 4 <= n; k += 4)
        for (int j = 0; j < 4; ++j)
            s[j] += a[k + j] * b[k + j];
    for (; k < n; ++k)
        s[0] += a[k] * b[k];
    return (s[0] + s[1]) + (s[2] + s[3]);
}
} // namespace

void StreamResampler::prepare (int channels, int capacityFrames)
{
    numChannels = channels;
    capacity = capacityFrames + history;
    buffer.setSize (channels, capacity);
    weights.allocate ((size_t) (2 * history + 2), true);
    reset (0);
}

void StreamResampler::reset (int skipFrames) noexcept
{
    buffer.clear();
    filled = history;
    base = history;
    fraction = 0.0;
    skip = std::max (0, skipFrames);
}

int StreamResampler::write (const float* const* input, int numFrames) noexcept
{
    auto taken = std::min (skip, std::max (numFrames, 0));
    skip -= taken;
    const auto count = std::min (numFrames - taken, capacity - filled);
    if (count <= 0)
        return taken;
    for (int ch = 0; ch < numChannels; ++ch)
        buffer.copyFrom (ch, filled, input[ch] + taken, count);
    filled += count;
    return taken + count;
}

int StreamResampler::read (float* const* output, int maxFrames, double step) noexcept
{
    if (! std::isfinite (step) || step <= 0.0)
        step = 1.0;
    step = juce::jlimit (1.0 / maxStep, maxStep, step);

    // Reading faster than the input rate lowers the cut-off by the step, widening the kernel.
    const auto scale = step > 1.0 ? 1.0 / step : 1.0;
    const auto half = std::min (history - 1, (int) std::ceil ((double) zeroCrossings / scale));
    const auto gain = (float) scale;

    int produced = 0;
    while (produced < maxFrames)
    {
        if (base + half >= filled)
            break;

        computeTaps (weights.get(), half, fraction, scale);
        for (int ch = 0; ch < numChannels; ++ch)
            output[ch][produced] = gain * dot (weights.get(), buffer.getReadPointer (ch, base - half + 1), 2 * half);
        ++produced;
        fraction += step;
        const auto whole = (int) fraction;
        base += whole;
        fraction -= (double) whole;
    }

    // Only the kernel's reach behind the read position is kept.
    const auto drop = std::min (base - history, filled);
    if (drop > 0)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* data = buffer.getWritePointer (ch);
            std::memmove (data, data + drop, sizeof (float) * (size_t) (filled - drop));
        }
        filled -= drop;
        base -= drop;
    }
    return produced;
}
} // namespace sampler
