#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace dsp
{
// A short gain dip, (2p / length - 1)^2, that hides the click of a play-head switch: the
// gain falls to 0 at half the length and rises back to 1 at the end.
class SwitchFade
{
public:
    // Starts a dip. Restarted while a dip is rising again, it continues from the
    // mirrored position so the gain stays continuous instead of jumping from silence to 1.
    void start (int newLength) noexcept;

    void apply (juce::AudioBuffer<float>& block) noexcept;

    bool isActive() const noexcept { return position < length; }
    void clear() noexcept;

    int getLength() const noexcept { return length; }
    int getPosition() const noexcept { return position; }

private:
    int length = 0;
    int position = 0;
};
} // namespace dsp
