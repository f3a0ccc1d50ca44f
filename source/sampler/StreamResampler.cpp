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

// The kernel at a step of 1, from 0 to zeroCrossings input frames, in tableResolution steps.
using Table = std::array<float, StreamResampler::zeroCrossings * tableResolution + 2>;

Table makeTable()
{
    Table t {};
    const auto zc = (double) StreamResampler::zeroCrossings;
    for (size_t i = 0; i < t.size(); ++i)
    {
        const auto u = (double) i / tableResolution;
        if (u >= zc)
            continue;
        const auto x = juce::MathConstants<double>::pi * cutoff * u;
        const auto sinc = u == 0.0 ? 1.0 : std::sin (x) / x;
        const auto r = u / zc;
        t[i] = (float) (cutoff * sinc * besselI0 (kaiserBeta * std::sqrt (1.0 - r * r)) / besselI0 (kaiserBeta));
    }
    return t;
}

const Table table = makeTable();

inline float kernel (double u) noexcept
{
    const auto scaled = u * tableResolution;
    const auto i = (int) scaled;
    if (i >= (int) table.size() - 1)
        return 0.0f;
    const auto f = (float) (scaled - i);
    return table[(size_t) i] + f * (table[(size_t) i + 1] - table[(size_t) i]);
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

    int produced = 0;
    while (produced < maxFrames)
    {
        if (base + half >= filled)
            break;

        const auto taps = 2 * half;
        for (int k = 0; k < taps; ++k)
        {
            const auto offset = (double) (k - half + 1) - fraction;
            weights[k] = (float) scale * kernel (std::abs (offset) * scale);
        }
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* in = buffer.getReadPointer (ch, base - half + 1);
            float sum = 0.0f;
            for (int k = 0; k < taps; ++k)
                sum += weights[k] * in[k];
            output[ch][produced] = sum;
        }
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
