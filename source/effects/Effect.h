#pragma once

namespace dsp
{
// Base of the effects of the output chain. Owns the effect's sample rate and the
// smoothed on/off cross-fade, so a switched effect never clicks.
class Effect
{
public:
    virtual ~Effect() = default;

    // Stores the rate, recomputes the cross-fade coefficient and prepares the effect.
    // Message thread (prepareToPlay): the only place an effect may allocate.
    void setup (int numChannels, double sampleRate);

    void setEnabled (bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }
    bool isEnabled() const noexcept { return enabled; }
    float getEnableLevel() const noexcept { return enableLevel; }
    float getSampleRate() const noexcept { return sampleRate; }

    // The chain's input of the current frame; the processor writes it into every effect.
    void setDry (float left, float right) noexcept
    {
        dryLeft = left;
        dryRight = right;
    }

    // One stereo frame through the effect, cross-faded by the enable level.
    void processWithEnable (float& left, float& right) noexcept;

    virtual void prepare (int numChannels, double sampleRate) = 0;
    virtual void process (float& left, float& right) noexcept = 0;

protected:
    float sampleRate = 44100.0f;
    float smoothingMs = 20.0f;
    float smoothingCoefficient = 0.0052075f;
    float enableLevel = 0.0f;
    float logTarget = -4.605f;
    bool enabled = true;
    float dryLeft = 0.0f;
    float dryRight = 0.0f;
};

// 1 - exp(logTarget / (ms x 0.001 x rate)), or 1 for a zero time (an instant jump).
float onePoleCoefficient (float timeMs, float sampleRate, float logTarget = -4.605f) noexcept;

// True when a one-pole value counts as arrived at its target. Besides the relative test,
// a step that would no longer change the float value counts as arrival, since the float
// recursion can stall a few ulps short of the target for good.
bool onePoleArrived (float current, float target, float coefficient) noexcept;
} // namespace dsp
