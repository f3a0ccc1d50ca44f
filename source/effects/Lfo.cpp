/*
 * A sine LFO: the constructor and setFrequency recompute the per-sample phase step from the stored
 * rate, and next returns the sine of phase plus offset before advancing.
 */
#include "effects/Lfo.h"

#include <cmath>

namespace BorrinDSP
{
Lfo::Lfo (float frequencyHz, float offset) noexcept : frequency (frequencyHz), phaseOffset (offset)
{
    setup (sampleRate);
}

void Lfo::setup (float newSampleRate) noexcept
{
    if (newSampleRate > 0.0f && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;
    // E.g. 1 Hz at 44100 Hz steps about 0.0001425 rad per sample.
    increment = frequency / sampleRate * wrap;
}

void Lfo::setFrequency (float frequencyHz) noexcept
{
    frequency = frequencyHz;
    setup (sampleRate);
}

float Lfo::next() noexcept
{
    const auto value = std::sin (phase + phaseOffset);
    phase += increment;
    // One subtraction keeps the phase in [0, 2π) as long as the step stays below 2π.
    if (phase >= wrap)
        phase -= wrap;
    return value;
}
} // namespace BorrinDSP
