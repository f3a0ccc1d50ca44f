#pragma once

namespace BorrinDSP
{
// One-pole smoothing of a parameter, per sample; the time is the time to reach about 99 %.
class Smoother
{
public:
    explicit Smoother (float timeMs = 20.0f, float initialValue = 0.0f) noexcept;

    void setup (float sampleRate) noexcept;
    void setTimeMs (float newTimeMs) noexcept;

    // One step towards the target; returns the new current value. Snaps to the target
    // once a step no longer changes the value.
    float next (float target) noexcept;

    void setCurrent (float value) noexcept { current = value; }
    float getCurrent() const noexcept { return current; }
    float getCoefficient() const noexcept { return coefficient; }

private:
    float sampleRate = 44100.0f;
    float timeMs = 20.0f;
    float coefficient = 1.0f;
    float current = 0.0f;
    float logTarget = -4.605f;
};
} // namespace BorrinDSP
