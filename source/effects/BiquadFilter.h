#pragma once

#include "effects/Biquad.h"

namespace BorrinDSP
{
// A stereo cookbook filter; every setting change recomputes both channels.
class BiquadFilter
{
public:
    BiquadFilter (int type, float frequency, float quality, float gainDb = 0.0f) noexcept;

    void setSampleRate (float newSampleRate) noexcept;
    void setFrequency (float newFrequency) noexcept;
    void setQuality (float newQuality) noexcept;
    void setGainDb (float newGainDb) noexcept;
    void setType (int newType) noexcept;
    // Frequency and quality at once, one recomputation.
    void setFrequencyAndQuality (float newFrequency, float newQuality) noexcept;

    void reset() noexcept;

    float processLeft (float x) noexcept { return left.process (x); }
    float processRight (float x) noexcept { return right.process (x); }

    float getFrequency() const noexcept { return frequency; }
    float getQuality() const noexcept { return quality; }
    const BiquadCoefficients& getCoefficients() const noexcept { return left.getCoefficients(); }

    // The highest frequency handed to the coefficients: a little below Nyquist, since a
    // section tuned to exactly half the rate is unstable in float.
    static float maximumFrequency (float sampleRate) noexcept { return 0.49f * sampleRate; }

private:
    void update() noexcept;

    Biquad left, right;
    float sampleRate = 44100.0f;
    float frequency;
    float quality;
    float gainDb;
    int type;
};
} // namespace BorrinDSP
