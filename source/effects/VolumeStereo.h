/*
 * Declares the output-level effect: a linear gain target and a 20 ms smoother, both starting at 1,
 * so playback begins at unity gain.
 */
#pragma once

#include "effects/Effect.h"
#include "effects/Smoother.h"

namespace BorrinDSP
{
// The output level.
class VolumeStereo : public dsp::Effect
{
public:
    void setGainDb (float decibels) noexcept;
    float getGainTarget() const noexcept { return gainTarget; }

    void prepare (int numChannels, double sampleRate) override;
    void process (float& left, float& right) noexcept override;

private:
    float gainTarget = 1.0f;
    Smoother gainSmoother { 20.0f, 1.0f };
};
} // namespace BorrinDSP
