#pragma once

#include "effects/BiquadFilter.h"
#include "effects/Effect.h"
#include "effects/Smoother.h"

namespace BorrinDSP
{
// The "Filter" pad: X sweeps a lowpass down (below 50) or a highpass up (above 50),
// Y adds resonance to whichever filter moves.
class XY_Filter : public dsp::Effect
{
public:
    XY_Filter();

    void setX (float value) noexcept { targetX = value; }
    void setY (float value) noexcept { targetY = value; }
    float getTargetX() const noexcept { return targetX; }
    float getTargetY() const noexcept { return targetY; }

    void prepare (int numChannels, double sampleRate) override;
    void process (float& left, float& right) noexcept override;

    const BiquadFilter& getHighpass() const noexcept { return highpass; }
    const BiquadFilter& getLowpass() const noexcept { return lowpass; }

private:
    void updateFilters (float x, float y) noexcept;

    BiquadFilter highpass { 4, 20.0f, 0.5f };
    BiquadFilter lowpass { 3, 20000.0f, 0.5f };
    float targetX = 0.0f;
    float targetY = 0.0f;
    Smoother smootherX { 50.0f };
    Smoother smootherY { 50.0f };
    float appliedX = -1.0f;
    float appliedY = -1.0f;
};
} // namespace BorrinDSP
