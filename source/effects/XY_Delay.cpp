/*
 * A stereo delay pad built on two DelayLines. setX picks a free time or a synced note value,
 * setBpm re-times, and retime derives timeMs. process glides the shared delay time through a 500
 * ms smoother into both lines and blends the echoes by mix.
 */
#include "effects/XY_Delay.h"

#include <cmath>

namespace BorrinDSP
{
XY_Delay::XY_Delay() = default;

float XY_Delay::noteFactor (int index) noexcept
{
    switch (index)
    {
        case 0: return 0.25f;
        case 1: return 0.5f;
        case 2: return 0.75f;
        case 3: return 1.0f;
        case 4: return 1.5f;
        case 5: return 2.0f;
        default: return 4.0f;
    }
}

void XY_Delay::retime() noexcept
{
    const auto beatMs = 60000.0f / bpm;
    // At 120 bpm a beat is 500 ms. Free X 50 gives 50 · 0.01 · 500 · 0.25 = 62.5 ms, and sync
    // index 4 gives 750 ms.
    timeMs = synced ? beatMs * noteFactor (syncIndex) : rawX * 0.01f * beatMs * 0.25f;
}

void XY_Delay::setX (float value) noexcept
{
    if (! std::isfinite (value))
        return;

    if (value < 100.0f)
    {
        synced = false;
        rawX = value;
    }
    else
    {
        synced = true;
        // The value is truncated, so 100.5 picks index 0. Indexes above 5 fall to noteFactor's 4
        // beats.
        syncIndex = (int) (value - 100.0f);
    }

    retime();
}

void XY_Delay::setY (float value) noexcept
{
    mix = value / 100.0f;
    // Y = 100 gives feedback 0.98.
    left.setFeedback (value * 0.98f / 100.0f);
    right.setFeedback (value * 0.98f / 100.0f);
}

void XY_Delay::setBpm (float newBpm) noexcept
{
    if (! std::isfinite (newBpm) || newBpm <= 0.0f || newBpm == bpm)
        return;

    bpm = newBpm;
    retime();
}

void XY_Delay::prepare (int, double rate)
{
    const auto newRate = (float) rate;
    left.setup (newRate);
    right.setup (newRate);
    timeSmoother.setup (newRate);
}

void XY_Delay::process (float& l, float& r) noexcept
{
    // The time glides rather than jumps, so changing X or the tempo sweeps the delay.
    const auto t = timeSmoother.next (timeMs);
    left.setDelayMs (t);
    right.setDelayMs (t);

    const auto delayedLeft = left.process (l);
    const auto delayedRight = right.process (r);
    l = l * (1.0f - mix) + delayedLeft * mix;
    r = r * (1.0f - mix) + delayedRight * mix;
}
} // namespace BorrinDSP
