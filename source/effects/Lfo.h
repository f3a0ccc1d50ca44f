#pragma once

namespace BorrinDSP
{
// A sine oscillator; the phase offset is added in radians.
class Lfo
{
public:
    explicit Lfo (float frequencyHz = 1.0f, float phaseOffset = 0.0f) noexcept;

    void setup (float sampleRate) noexcept;
    void setFrequency (float frequencyHz) noexcept;

    // The value at the current phase, then one step.
    float next() noexcept;

    void resetPhase() noexcept { phase = 0.0f; }

private:
    float sampleRate = 44100.0f;
    float frequency;
    float phase = 0.0f;
    float increment = 0.0f;
    float phaseOffset;
    float wrap = 6.2831855f;
};
} // namespace BorrinDSP
