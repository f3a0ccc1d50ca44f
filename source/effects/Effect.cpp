/*
 * Implements the shared one-pole helpers and the base-class on/off cross-fade. setup replaces an
 * invalid rate, derives the smoothing coefficient from smoothingMs and logTarget, then calls the
 * derived prepare. processWithEnable moves enableLevel one one-pole step per frame toward 1 or 0
 * and blends the effect's output with its input by that level.
 */
#include "effects/Effect.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dsp
{
float onePoleCoefficient (float timeMs, float rate, float constant) noexcept
{
    if (! (timeMs > 0.0f) || ! (rate > 0.0f) || ! std::isfinite (timeMs))
        return 1.0f;

    // E.g. 20 ms at 44100 Hz is 882 samples: 1 - exp(-4.605 / 882) ≈ 0.0052075, the default
    // coefficient in Effect.h.
    const auto coefficient = 1.0f - std::exp (constant / (timeMs * 0.001f * rate));
    return std::clamp (coefficient, 0.0f, 1.0f);
}

bool onePoleArrived (float current, float target, float coefficient) noexcept
{
    const auto difference = target - current;
    const auto magnitude = std::abs (difference);

    // A gap below the smallest normal float, or within one epsilon of the larger value, counts as
    // arrived.
    if (magnitude < std::numeric_limits<float>::min()
        || magnitude <= std::max (current, target) * std::numeric_limits<float>::epsilon())
        return true;

    return current + difference * coefficient == current;
}

void Effect::setup (int numChannels, double newSampleRate)
{
    // A non-positive, NaN or infinite rate falls back to 44100, both for the stored rate and for
    // prepare.
    if (! (newSampleRate > 0.0) || ! std::isfinite (newSampleRate))
        newSampleRate = 44100.0;

    sampleRate = (float) newSampleRate;
    smoothingCoefficient = onePoleCoefficient (smoothingMs, sampleRate, logTarget);
    prepare (numChannels, newSampleRate);
}

void Effect::processWithEnable (float& left, float& right) noexcept
{
    const auto target = enabled ? 1.0f : 0.0f;

    // Once arrived, a disabled effect is skipped entirely and an enabled one runs at full level
    // without any blending.
    if (onePoleArrived (enableLevel, target, smoothingCoefficient))
    {
        enableLevel = target;

        if (enabled)
            process (left, right);

        return;
    }

    enableLevel += (target - enableLevel) * smoothingCoefficient;
    const auto level = enableLevel;

    // The dry share is taken before process overwrites left and right.
    const auto dryL = left * (1.0f - level);
    const auto dryR = right * (1.0f - level);
    process (left, right);
    left = left * level + dryL;
    right = right * level + dryR;
}
} // namespace dsp
