#pragma once

#include "effects/Effect.h"

namespace BorrinDSP
{
// Stereo-linked peak limiter that keeps the output under its threshold.
class Limiter : public dsp::Effect
{
public:
    Limiter();

    void setThreshold (float decibels) noexcept;
    void setRelease (float milliseconds) noexcept;
    void setKnee (float newKnee) noexcept;

    float getThresholdTarget() const noexcept { return thresholdTarget; }
    float getReleaseMs() const noexcept { return releaseMs; }
    float getKnee() const noexcept { return knee; }
    // The reduction applied to the last frame, as a negative dB value.
    float getLastReductionDb() const noexcept { return lastReductionDb; }

    void prepare (int numChannels, double sampleRate) override;
    void process (float& left, float& right) noexcept override;

private:
    void updateKnee() noexcept;

    float thresholdTarget = 0.0f;
    float threshold = 0.0f;
    float thresholdCoefficient = 1.0f;
    float knee = 0.0f;
    float kneeWidth = 0.0f;
    float kneeLow = 0.0f;
    float kneeHigh = 0.0f;
    float floorDb = -96.0f;
    float floorLinear = 1.58489e-05f;
    float attackMs = 0.0f;
    float releaseMs = 0.0f;
    float attackCoefficient = 1.0f;
    float releaseCoefficient = 1.0f;
    float reductionDb = 0.0f;
    float lastReductionDb = 0.0f;
};
} // namespace BorrinDSP
