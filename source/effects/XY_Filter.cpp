/*
 * A filter pad. The X and Y targets are smoothed per frame and turned into highpass and lowpass
 * settings, and each channel passes through the highpass and then the lowpass. prepare sets the
 * rate, clears the filter state and sets the applied values to -1, so the next frame recomputes.
 */
#include "effects/XY_Filter.h"

#include <cmath>

namespace BorrinDSP
{
XY_Filter::XY_Filter() = default;

void XY_Filter::prepare (int, double rate)
{
    const auto newRate = (float) rate;
    highpass.setSampleRate (newRate);
    lowpass.setSampleRate (newRate);
    highpass.reset();
    lowpass.reset();
    smootherX.setup (newRate);
    smootherY.setup (newRate);
    appliedX = appliedY = -1.0f;
}

void XY_Filter::updateFilters (float x, float y) noexcept
{
    // The smoothers settle on exact values, so recomputing only on change sounds the same.
    if (x == appliedX && y == appliedY)
        return;

    appliedX = x;
    appliedY = y;

    if (x > 50.0f)
    {
        // X 50..100 maps exponentially to 20 Hz..20 kHz, e.g. X 75 gives 20 · 1000^0.5 ≈ 632 Hz.
        const auto frequency = 20.0f * std::pow (1000.0f, (x - 50.0f) / 50.0f);
        // Above 10 kHz the resonance from Y shrinks, reaching Q 0.5 at 20 kHz. At or below 10 kHz,
        // Y 100 gives Q 0.5 · 18 = 9.
        const auto k = frequency <= 10000.0f ? 1.0f : 1.0f - (frequency - 10000.0f) / 10000.0f;
        highpass.setFrequencyAndQuality (frequency, 0.5f * std::pow (18.0f, y * k / 100.0f));
        // The unused filter is parked at its extreme with Q 0.5.
        lowpass.setFrequencyAndQuality (20000.0f, 0.5f);
    }
    else
    {
        // X 0..50 maps the lowpass from 20 Hz to 20 kHz, e.g. X 25 gives about 632 Hz. Below 40 Hz
        // the resonance fades, reaching none at 20 Hz.
        const auto frequency = 20000.0f / std::pow (1000.0f, 1.0f - x / 50.0f);
        const auto k = frequency < 40.0f ? (frequency - 20.0f) / 20.0f : 1.0f;
        lowpass.setFrequencyAndQuality (frequency, 0.5f * std::pow (18.0f, y * k / 100.0f));
        highpass.setFrequencyAndQuality (20.0f, 0.5f);
    }
}

void XY_Filter::process (float& left, float& right) noexcept
{
    const auto x = smootherX.next (targetX);
    const auto y = smootherY.next (targetY);
    updateFilters (x, y);

    left = lowpass.processLeft (highpass.processLeft (left));
    right = lowpass.processRight (highpass.processRight (right));
}
} // namespace BorrinDSP
