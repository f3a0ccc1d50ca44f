#pragma once

#include "effects/Effect.h"
#include "effects/Smoother.h"

namespace BorrinDSP
{
// The effects mix: blends the processed chain against the chain's input of the frame.
// Switched off, it glides to the input while the effects before it keep running.
class MixEffect : public dsp::Effect
{
public:
    void setMix (float value) noexcept { mixTarget = value / 100.0f; }
    void setMixEnabled (bool shouldBeEnabled) noexcept { mixEnabled = shouldBeEnabled; }

    float getMixTarget() const noexcept { return mixTarget; }
    bool isMixEnabled() const noexcept { return mixEnabled; }

    void prepare (int numChannels, double sampleRate) override;
    void process (float& left, float& right) noexcept override;

private:
    float mixTarget = 1.0f;
    Smoother mixSmoother { 20.0f, 1.0f };
    bool mixEnabled = false;
};
} // namespace BorrinDSP
