/*
 * Keeps one filter's settings and recomputes the coefficients shared by its two channel sections
 * after each change; the filter state stays separate per channel.
 */
#include "effects/BiquadFilter.h"

#include <algorithm>
#include <cmath>

namespace BorrinDSP
{
BiquadFilter::BiquadFilter (int filterType, float filterFrequency, float filterQuality, float filterGainDb) noexcept
    : frequency (filterFrequency), quality (filterQuality), gainDb (filterGainDb), type (filterType)
{
    update();
}

void BiquadFilter::setSampleRate (float newSampleRate) noexcept
{
    // A non-positive or non-finite rate keeps the previous rate, but the coefficients are
    // recomputed either way.
    if (newSampleRate > 0.0f && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;
    update();
}

void BiquadFilter::setFrequency (float newFrequency) noexcept
{
    frequency = newFrequency;
    update();
}

void BiquadFilter::setQuality (float newQuality) noexcept
{
    quality = newQuality;
    update();
}

void BiquadFilter::setGainDb (float newGainDb) noexcept
{
    gainDb = newGainDb;
    update();
}

void BiquadFilter::setType (int newType) noexcept
{
    type = newType;
    update();
}

void BiquadFilter::setFrequencyAndQuality (float newFrequency, float newQuality) noexcept
{
    frequency = newFrequency;
    quality = newQuality;
    update();
}

void BiquadFilter::reset() noexcept
{
    left.reset();
    right.reset();
}

void BiquadFilter::update() noexcept
{
    // Clamped below Nyquist: 30 kHz at 44.1 kHz becomes 21,609 Hz. The stored frequency keeps the
    // requested value, so a later rate change recovers it.
    const auto clamped = std::min (frequency, maximumFrequency (sampleRate));
    const auto coefficients = calculateBiquadCoefficients (type, clamped, quality, gainDb, sampleRate);
    left.setCoefficients (coefficients);
    right.setCoefficients (coefficients);
}
} // namespace BorrinDSP
