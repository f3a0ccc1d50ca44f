/*
 * A one-pole smoother. The constructor, setup and setTimeMs each rebuild the coefficient from the
 * time, rate and logTarget. next moves current by that fraction of the remaining distance and
 * snaps to the target once onePoleArrived reports arrival.
 */
#include "effects/Smoother.h"

#include "effects/Effect.h"

#include <cmath>

namespace BorrinDSP
{
Smoother::Smoother (float time, float initialValue) noexcept
    : timeMs (time), current (initialValue)
{
    coefficient = dsp::onePoleCoefficient (timeMs, sampleRate, logTarget);
}

void Smoother::setup (float newSampleRate) noexcept
{
    // An invalid rate keeps the previous one, but the coefficient is still recomputed.
    if (newSampleRate > 0.0f && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;

    coefficient = dsp::onePoleCoefficient (timeMs, sampleRate, logTarget);
}

void Smoother::setTimeMs (float newTimeMs) noexcept
{
    timeMs = newTimeMs;
    // A time of 0 or less gives coefficient 1, so next jumps straight to the target.
    coefficient = dsp::onePoleCoefficient (timeMs, sampleRate, logTarget);
}

float Smoother::next (float target) noexcept
{
    // A non-finite target leaves the state unchanged.
    if (! std::isfinite (target))
        return current;

    if (dsp::onePoleArrived (current, target, coefficient))
        current = target;
    else
        current += (target - current) * coefficient;

    return current;
}
} // namespace BorrinDSP
