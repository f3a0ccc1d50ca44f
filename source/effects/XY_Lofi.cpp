/*
 * Runs each stereo sample through two stages: first three modulated delays in series per channel,
 * added over the dry signal, then a saturation gain taken from a filtered mono sum and smoothed by
 * an attack/release follower. setX and setY only write targets that process eases toward through
 * smoothers. prepare passes the rate to the delays, LFOs, smoothers and detector, so it must run
 * before process.
 */
#include "effects/XY_Lofi.h"

#include <algorithm>
#include <cmath>

namespace BorrinDSP
{
XY_Lofi::XY_Lofi()
{
    attackCoefficient = followerCoefficient (attackMs);
    releaseCoefficient = followerCoefficient (releaseMs);
}

float XY_Lofi::followerCoefficient (float timeMs) const noexcept
{
    return dsp::onePoleCoefficient (timeMs, sampleRate, followerLogTarget);
}

void XY_Lofi::setX (float value) noexcept
{
    for (auto& unit : flutter)
        unit.amount = value / 1.5f / 100.0f;

    wetTarget = value / 100.0f;
}

void XY_Lofi::setY (float value) noexcept
{
    driveTarget = 0.9f * value;
    // Y = 0 gives 0.25 and Y = 100 gives 0.05. The coefficient is recomputed at once.
    releaseMs = (25.0f - 0.2f * value) / 100.0f;
    releaseCoefficient = followerCoefficient (releaseMs);
}

void XY_Lofi::prepare (int, double rate)
{
    const auto newRate = (float) rate;

    for (auto& unit : flutter)
    {
        unit.line.setup (newRate);
        unit.lfo.setup (newRate);
        unit.amountSmoother.setup (newRate);
    }

    wetSmoother.setup (newRate);
    driveSmoother.setup (newRate);
    attackCoefficient = followerCoefficient (attackMs);
    releaseCoefficient = followerCoefficient (releaseMs);
    detectorFilter.setSampleRate (newRate);
    detectorFilter.reset();
}

float XY_Lofi::FlutterUnit::process (float x) noexcept
{
    const auto v = lfo.next();
    const auto a = amountSmoother.next (amount);
    // (v + 1) * 0.5 maps v = -1 to 0 and v = 1 to 1. The result is scaled by depth and amount,
    // then capped at the clamp the line was built with.
    line.setDelayMs (std::min ((v + 1.0f) * 0.5f * depthMs * a, delayClampMs));
    return line.process (x);
}

void XY_Lofi::process (float& left, float& right) noexcept
{
    auto wetLeft = left;
    for (size_t i = 0; i < 3; ++i)
        wetLeft = flutter[i].process (wetLeft);

    auto wetRight = right;
    for (size_t i = 3; i < 6; ++i)
        wetRight = flutter[i].process (wetRight);

    const auto wet = wetSmoother.next (wetTarget);
    left += wet * wetLeft;
    right += wet * wetRight;

    const auto detected = detectorFilter.processLeft ((left + right) / 2.0f);
    const auto z = driveSmoother.next (driveTarget / 100.0f);
    const auto drive = std::pow (10.0f, saturator.maximumDriveDb * z / 20.0f);
    const auto makeUp = std::pow (10.0f, saturator.maximumMakeUpDb * z / 20.0f);
    const auto magnitude = std::abs (detected);
    // This is the gain the saturator would apply at this level. A silent detector gives 1 instead
    // of dividing by zero.
    const auto wanted = magnitude > 0.0f ? saturator.saturate (drive * magnitude) / makeUp / magnitude : 1.0f;

    if (wanted > followerGain)
        followerGain += (wanted - followerGain) * attackCoefficient;
    else if (wanted < followerGain)
        followerGain += (wanted - followerGain) * releaseCoefficient;

    // The square root moves the crossfade toward the followed gain faster than z does: z = 0.25
    // gives c = 0.5, and z = 0 leaves the signal untouched.
    const auto c = std::sqrt (z);
    left = left * (1.0f - c) + followerGain * left * c;
    right = right * (1.0f - c) + followerGain * right * c;
}
} // namespace BorrinDSP
