#include "effects/FirstOrderFilter.h"

#include "effects/BiquadFilter.h"

#include <algorithm>
#include <cmath>

namespace BorrinDSP
{
FirstOrderFilter::FirstOrderFilter (bool isHighpass, float cutoff) noexcept
    : highpass (isHighpass), frequency (cutoff)
{
    setup (sampleRate);
}

void FirstOrderFilter::setup (float newSampleRate) noexcept
{
    if (newSampleRate > 0.0f && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;

    // Kept below Nyquist like the biquads: at exactly half the rate the pole sits on the circle.
    const auto w = 2.0f * 3.1415927f * std::min (frequency, BiquadFilter::maximumFrequency (sampleRate)) / sampleRate;
    p = std::cos (w) / (1.0f + std::sin (w));

    if (highpass)
    {
        b0 = (1.0f + p) / 2.0f;
        b1 = -(1.0f + p) / 2.0f;
    }
    else
    {
        b0 = (1.0f - p) / 2.0f;
        b1 = (1.0f - p) / 2.0f;
    }
}
} // namespace BorrinDSP
