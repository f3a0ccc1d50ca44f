#pragma once

namespace BorrinDSP
{
// Coefficients of one second-order section; a1 to b2 are already divided by a0.
struct BiquadCoefficients
{
    float a0 = 1.0f, a1 = 0.0f, a2 = 0.0f;
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
};

// Audio-EQ cookbook: 0 peaking, 1 low shelf, 2 high shelf, 3 lowpass, 4 highpass; any
// other type gives all zero. The quality is a bandwidth-like value turned into Q.
BiquadCoefficients calculateBiquadCoefficients (int type, float frequency, float quality, float gainDb, float sampleRate) noexcept;

// One second-order section, direct form I.
class Biquad
{
public:
    void setCoefficients (const BiquadCoefficients& newCoefficients) noexcept;
    const BiquadCoefficients& getCoefficients() const noexcept { return coefficients; }

    float process (float x) noexcept
    {
        auto y = coefficients.b0 * x + coefficients.b1 * x1 + coefficients.b2 * x2
               - coefficients.a1 * y1 - coefficients.a2 * y2;

        // A non-finite input must not poison the state for good.
        if (! (y - y == 0.0f))
        {
            reset();
            return 0.0f;
        }

        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    void reset() noexcept { x1 = x2 = y1 = y2 = 0.0f; }

private:
    BiquadCoefficients coefficients;
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
};
} // namespace BorrinDSP
