/*
 * Blends the chain input stored by setDry with the processed frame, using a smoothed mix that
 * glides to 0 while the mix is disabled.
 */
#include "effects/MixEffect.h"

namespace BorrinDSP
{
void MixEffect::prepare (int, double rate)
{
    mixSmoother.setup ((float) rate);
}

void MixEffect::process (float& left, float& right) noexcept
{
    const auto a = mixSmoother.next (mixEnabled ? mixTarget : 0.0f);
    left = dryLeft * (1.0f - a) + left * a;
    right = dryRight * (1.0f - a) + right * a;
}
} // namespace BorrinDSP
