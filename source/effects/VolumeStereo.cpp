/*
 * Applies the output gain. setGainDb converts dB to a linear target, e.g. -6 dB ≈ 0.501, and
 * ignores non-finite input. process applies the smoothed gain to both channels, and prepare
 * retunes the smoother to the rate.
 */
#include "effects/VolumeStereo.h"

#include <cmath>

namespace BorrinDSP
{
void VolumeStereo::setGainDb (float decibels) noexcept
{
    if (std::isfinite (decibels))
        gainTarget = std::pow (10.0f, decibels / 20.0f);
}

void VolumeStereo::prepare (int, double rate)
{
    gainSmoother.setup ((float) rate);
}

void VolumeStereo::process (float& left, float& right) noexcept
{
    const auto g = gainSmoother.next (gainTarget);
    left *= g;
    right *= g;
}
} // namespace BorrinDSP
