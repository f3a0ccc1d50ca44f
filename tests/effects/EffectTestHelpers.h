/*
 * Signal generators and measurements shared by the effect tests. sine and impulse build inputs,
 * while run and settle feed frames through a dsp::Effect, calling setDry with the untouched frame
 * before processWithEnable on every frame. rms, peak, amplitudeAt, decibels and sineGainDb reduce
 * the results to numbers. Every function is inline and keeps no state between calls.
 */
#pragma once

#include "effects/Effect.h"

#include <juce_core/juce_core.h>
#include <algorithm>

#include <cmath>
#include <limits>
#include <functional>
#include <vector>

namespace effects_testing
{
constexpr double pi = 3.14159265358979323846;

struct Stereo
{
    std::vector<float> left, right;
};

// Runs the frames through the effect with its enable cross-fade, as the processor does.
inline Stereo run (dsp::Effect& effect, const std::vector<float>& left, const std::vector<float>& right)
{
    // The outputs start as copies of the inputs because processWithEnable works in place. The
    // right vector must be at least as long as the left one.
    Stereo out { left, right };
    for (size_t i = 0; i < left.size(); ++i)
    {
        effect.setDry (left[i], right[i]);
        effect.processWithEnable (out.left[i], out.right[i]);
    }
    return out;
}

inline Stereo run (dsp::Effect& effect, const std::vector<float>& mono)
{
    // The same vector feeds both channels.
    return run (effect, mono, mono);
}

// Lets the effect's fades and smoothers settle on silence.
inline void settle (dsp::Effect& effect, double seconds, double sampleRate)
{
    float l = 0.0f, r = 0.0f;
    for (int i = 0; i < (int) (seconds * sampleRate); ++i)
    {
        // l and r are reset to zero each frame, because processWithEnable writes into them;
        // without the reset the effect's output would go back in as input.
        l = r = 0.0f;
        effect.setDry (l, r);
        effect.processWithEnable (l, r);
    }
}

inline std::vector<float> sine (double frequency, double sampleRate, int numFrames, float amplitude = 0.5f)
{
    std::vector<float> out ((size_t) numFrames);
    for (int i = 0; i < numFrames; ++i)
        out[(size_t) i] = amplitude * (float) std::sin (2.0 * pi * frequency * i / sampleRate);
    return out;
}

inline std::vector<float> impulse (int numFrames, float value = 1.0f)
{
    std::vector<float> out ((size_t) numFrames, 0.0f);
    // out[0] is written without a check, so numFrames must be at least 1.
    out[0] = value;
    return out;
}

inline double rms (const std::vector<float>& x, size_t from = 0, size_t to = 0)
{
    // A value of 0 for to means "to the end", and a too-large to is clipped to the size. An empty
    // range returns 0 instead of dividing by zero.
    if (to == 0 || to > x.size())
        to = x.size();
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return to > from ? std::sqrt (sum / (double) (to - from)) : 0.0;
}

inline double decibels (double ratio)
{
    // A ratio of 0 gives -inf. For example, a ratio of 0.5 gives about -6.02 dB.
    return 20.0 * std::log10 (ratio);
}

// Magnitude of one frequency component (single-bin DFT) over [from, to).
inline double amplitudeAt (const std::vector<float>& x, double frequency, double sampleRate, size_t from, size_t to)
{
    double re = 0.0, im = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        const auto phase = 2.0 * pi * frequency * (double) i / sampleRate;
        re += x[i] * std::cos (phase);
        im += x[i] * std::sin (phase);
    }
    // The 2/N scaling makes a sine of amplitude A read back as about A when [from, to) holds whole
    // periods; the range must not be empty.
    return 2.0 * std::sqrt (re * re + im * im) / (double) (to - from);
}

// Steady-state gain of a sine through the effect, in dB (both channels alike).
inline double sineGainDb (dsp::Effect& effect, double frequency, double sampleRate)
{
    const auto numFrames = (int) sampleRate; // one second: a whole number of periods for integer frequencies
    // Two seconds are generated and only the second one is measured, from frame numFrames to
    // 2·numFrames. The first second absorbs fades and smoothing. Only the left channel is
    // measured.
    const auto input = sine (frequency, sampleRate, 2 * numFrames);
    const auto output = run (effect, input);
    return decibels (rms (output.left, (size_t) numFrames) / rms (input, (size_t) numFrames));
}

inline bool allFinite (const std::vector<float>& x)
{
    for (auto v : x)
        if (! std::isfinite (v))
            return false;
    return true;
}

inline float peak (const std::vector<float>& x, size_t from = 0, size_t to = 0)
{
    // Same range convention as rms; an empty range gives 0.
    if (to == 0 || to > x.size())
        to = x.size();
    float p = 0.0f;
    for (size_t i = from; i < to; ++i)
        p = std::max (p, std::abs (x[i]));
    return p;
}
} // namespace effects_testing
