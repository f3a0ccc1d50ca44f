/*
 * Computes cookbook coefficients for one second-order section and stores them in a Biquad, whose
 * per-sample processing is inline in the header.
 */
#include "effects/Biquad.h"

#include <cmath>

namespace BorrinDSP
{
BiquadCoefficients calculateBiquadCoefficients (int type, float frequency, float quality, float gainDb, float sampleRate) noexcept
{
    // An unknown type gives all zeros, a0 included, so the section outputs silence.
    if (type < 0 || type > 4)
        return { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };

    constexpr float pi = 3.1415927f;
    // Angular frequency in radians per sample: 1 kHz at 48 kHz gives about 0.131.
    const auto w = 2.0f * pi * frequency / sampleRate;
    const auto cosW = std::cos (w);
    const auto sinW = std::sin (w);
    const auto isShelf = type == 1 || type == 2;
    // Shelves map quality from 0.2 to 12 onto 0.3 to 1.5 (0.2 gives 0.3, 12 gives 1.5); the other
    // types use it as given.
    const auto s = isShelf ? ((quality - 0.2f) / 11.8f) * 1.2f + 0.3f : quality;
    // Example: s = 0.5 gives sinh (0.6931472) = 0.75, so q = 1 / 1.5, about 0.667.
    const auto q = 1.0f / (2.0f * std::sinh (0.3465736f / s));
    const auto alpha = sinW / (2.0f * q);
    // Square root of the linear gain: 6 dB gives a of about 1.413. Only peaking and the shelves
    // use it.
    const auto a = std::pow (10.0f, gainDb / 40.0f);
    const auto twoSqrtAAlpha = 2.0f * std::sqrt (a) * alpha;

    float b0 = 0, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;

    switch (type)
    {
        case 0:
            b0 = 1.0f + alpha * a;
            b1 = -2.0f * cosW;
            b2 = 1.0f - alpha * a;
            a0 = 1.0f + alpha / a;
            a1 = -2.0f * cosW;
            a2 = 1.0f - alpha / a;
            break;
        case 1:
            b0 = a * ((a + 1.0f) - (a - 1.0f) * cosW + twoSqrtAAlpha);
            b1 = 2.0f * a * ((a - 1.0f) - (a + 1.0f) * cosW);
            b2 = a * ((a + 1.0f) - (a - 1.0f) * cosW - twoSqrtAAlpha);
            a0 = (a + 1.0f) + (a - 1.0f) * cosW + twoSqrtAAlpha;
            a1 = -2.0f * ((a - 1.0f) + (a + 1.0f) * cosW);
            a2 = (a + 1.0f) + (a - 1.0f) * cosW - twoSqrtAAlpha;
            break;
        case 2:
            b0 = a * ((a + 1.0f) + (a - 1.0f) * cosW + twoSqrtAAlpha);
            b1 = -2.0f * a * ((a - 1.0f) + (a + 1.0f) * cosW);
            b2 = a * ((a + 1.0f) + (a - 1.0f) * cosW - twoSqrtAAlpha);
            a0 = (a + 1.0f) - (a - 1.0f) * cosW + twoSqrtAAlpha;
            a1 = 2.0f * ((a - 1.0f) - (a + 1.0f) * cosW);
            a2 = (a + 1.0f) - (a - 1.0f) * cosW - twoSqrtAAlpha;
            break;
        case 3:
            b0 = (1.0f - cosW) / 2.0f;
            b1 = 1.0f - cosW;
            b2 = (1.0f - cosW) / 2.0f;
            a0 = 1.0f + alpha;
            a1 = -2.0f * cosW;
            a2 = 1.0f - alpha;
            break;
        case 4:
            b0 = (1.0f + cosW) / 2.0f;
            b1 = -(1.0f + cosW);
            b2 = (1.0f + cosW) / 2.0f;
            a0 = 1.0f + alpha;
            a1 = -2.0f * cosW;
            a2 = 1.0f - alpha;
            break;
        default:
            break;
    }

    // a0 is kept as computed while the other five are divided by it, so process needs no division
    // per sample.
    return { a0, a1 / a0, a2 / a0, b0 / a0, b1 / a0, b2 / a0 };
}

void Biquad::setCoefficients (const BiquadCoefficients& newCoefficients) noexcept
{
    coefficients = newCoefficients;
}
} // namespace BorrinDSP
