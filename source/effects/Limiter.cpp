/*
 * A peak limiter that works in dB. Each frame takes the louder channel's level and glides the
 * threshold toward its target. It then computes the wanted reduction, quadratic inside the knee
 * and linear above the threshold outside it. The reduction moves by the attack or release
 * coefficient and is applied as one linear gain to both channels. The setters only store values
 * and refresh coefficients or knee bounds.
 */
#include "effects/Limiter.h"

#include <algorithm>
#include <cmath>

namespace BorrinDSP
{
Limiter::Limiter()
{
    thresholdCoefficient = dsp::onePoleCoefficient (20.0f, sampleRate);
}

void Limiter::updateKnee() noexcept
{
    // The knee uses the target rather than the gliding threshold and scales with its depth below 0
    // dB. E.g. -6 dB with knee 0.5 gives a 3 dB knee from -7.5 to -4.5 dB.
    kneeWidth = knee * -thresholdTarget;
    kneeLow = thresholdTarget - kneeWidth / 2.0f;
    kneeHigh = thresholdTarget + kneeWidth / 2.0f;
}

void Limiter::setThreshold (float decibels) noexcept
{
    if (! std::isfinite (decibels))
        return;

    thresholdTarget = decibels;
    updateKnee();
}

void Limiter::setRelease (float milliseconds) noexcept
{
    if (! std::isfinite (milliseconds))
        return;

    releaseMs = milliseconds;
    releaseCoefficient = dsp::onePoleCoefficient (releaseMs, sampleRate);
}

void Limiter::setKnee (float newKnee) noexcept
{
    if (! std::isfinite (newKnee))
        return;

    knee = newKnee;
    updateKnee();
}

void Limiter::prepare (int, double)
{
    // setup stores sampleRate before calling this, so all three coefficients use the new rate.
    // attackMs 0 gives coefficient 1, an instant attack.
    attackCoefficient = dsp::onePoleCoefficient (attackMs, sampleRate);
    releaseCoefficient = dsp::onePoleCoefficient (releaseMs, sampleRate);
    thresholdCoefficient = dsp::onePoleCoefficient (20.0f, sampleRate);
}

void Limiter::process (float& left, float& right) noexcept
{
    const auto peak = std::max (std::abs (left), std::abs (right));
    // An infinite peak is held to a huge but finite level so the reduction state stays finite.
    const auto level = peak < floorLinear ? floorDb : std::min (20.0f * std::log10 (peak), 1000.0f);

    if (dsp::onePoleArrived (threshold, thresholdTarget, thresholdCoefficient))
        threshold = thresholdTarget;
    else
        threshold += (thresholdTarget - threshold) * thresholdCoefficient;

    // E.g. level -6 dB in a knee from -7.5 with width 3 wants 1.5² / 6 = 0.375 dB of reduction.
    const auto wanted = (kneeWidth > 0.0f && level > kneeLow && level < kneeHigh)
                          ? (level - kneeLow) * (level - kneeLow) / (2.0f * kneeWidth)
                          : std::max (0.0f, level - threshold);

    // A rising reduction uses the attack coefficient and a falling one uses release.
    if (wanted > reductionDb)
        reductionDb += (wanted - reductionDb) * attackCoefficient;
    else if (wanted < reductionDb)
        reductionDb += (wanted - reductionDb) * releaseCoefficient;

    lastReductionDb = -reductionDb;
    // E.g. 6 dB of reduction gives a gain of 10^-0.3 ≈ 0.501.
    const auto gain = std::pow (10.0f, -reductionDb / 20.0f);
    left *= gain;
    right *= gain;
}
} // namespace BorrinDSP
