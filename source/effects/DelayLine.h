#pragma once

#include "effects/BiquadFilter.h"

#include <vector>

namespace BorrinDSP
{
// A fractional delay with a band-limited input and feedback: the input passes a lowpass
// and a highpass once, the echoes are fed back unfiltered.
class DelayLine
{
public:
    DelayLine (float bufferSeconds, float maxDelayMs,
               float lowpassHz = 20000.0f, float highpassHz = 20.0f) noexcept;

    // Allocates the buffer for the rate (prepare steps only) and clears everything.
    void setup (float sampleRate);

    // Ignores a non-finite time; negative times count as 0.
    void setDelayMs (float newDelayMs) noexcept;
    void setFeedback (float newFeedback) noexcept;

    float process (float x) noexcept;

    float getDelayMs() const noexcept { return delayMs; }
    float getFeedback() const noexcept { return feedback; }
    int getLength() const noexcept { return length; }
    const BiquadFilter& getLowpass() const noexcept { return lowpass; }
    const BiquadFilter& getHighpass() const noexcept { return highpass; }

private:
    void applyDelay() noexcept;

    std::vector<float> buffer;
    int length = 0;
    int writeIndex = 0;
    int readIndex = 0;
    float fraction = 0.0f;
    float sampleRate = 44100.0f;
    float delayMs = 0.0f;
    float feedback = 0.0f;
    float maxDelayMs;
    float bufferSeconds;
    BiquadFilter lowpass;
    BiquadFilter highpass;
};
} // namespace BorrinDSP
