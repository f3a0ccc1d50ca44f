/*
 * A first-order IIR, y = b0·x + b1·x1 + p·y1, where setup sets the coefficients, x1 and y1 hold
 * the previous input and output, and reset clears them.
 */
#pragma once

namespace BorrinDSP
{
// A first-order (one-pole, one-zero) lowpass or highpass.
class FirstOrderFilter
{
public:
    FirstOrderFilter (bool isHighpass, float frequency) noexcept;

    void setup (float sampleRate) noexcept;
    void reset() noexcept { x1 = y1 = 0.0f; }

    float process (float x) noexcept
    {
        const auto y = b0 * x + b1 * x1 + p * y1;
        x1 = x;
        y1 = y;
        return y;
    }

private:
    bool highpass;
    float frequency;
    float sampleRate = 44100.0f;
    float b0 = 1.0f, b1 = 0.0f, p = 0.0f;
    float x1 = 0.0f, y1 = 0.0f;
};
} // namespace BorrinDSP
