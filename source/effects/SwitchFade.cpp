/*
 * A sample-counting gain dip. start sets the length and a start position. apply multiplies every
 * channel by (2p/L - 1)² frame by frame, advancing position until it passes length.
 */
#include "effects/SwitchFade.h"

#include <algorithm>
#include <cmath>

namespace dsp
{
void SwitchFade::start (int newLength) noexcept
{
    newLength = std::max (0, newLength);
    auto newPosition = 0;

    // E.g. length 100 at position 75 has gain 0.25. Restarted with length 200, travelled is 0.25,
    // so position 50 gives (0.5 - 1)² = 0.25 again.
    if (isActive() && length > 0 && newLength > 0 && 2 * position > length)
    {
        // Same gain on the falling side of the new dip: (1 - 2p'/L')^2 == (2p/L - 1)^2.
        const auto travelled = 1.0 - (double) position / (double) length;
        // The position is clamped into the falling half of the new dip.
        newPosition = std::clamp ((int) std::lround (travelled * newLength), 0, newLength / 2);
    }

    length = newLength;
    position = newPosition;
}

void SwitchFade::apply (juce::AudioBuffer<float>& block) noexcept
{
    if (length <= 0 || position > length)
        return;

    // Runs up to position == length inclusive, so length 100 covers 101 frames and the last one
    // gets gain 1.
    const auto numFrames = std::min (block.getNumSamples(), length - position + 1);
    if (numFrames <= 0)
        return;

    const auto numChannels = block.getNumChannels();
    const auto lengthAsFloat = (float) length;

    for (int i = 0; i < numFrames; ++i)
    {
        const auto shape = 2.0f * (float) position / lengthAsFloat - 1.0f;
        const auto gain = shape * shape;

        for (int ch = 0; ch < numChannels; ++ch)
            block.getWritePointer (ch)[i] *= gain;

        ++position;
    }
}

void SwitchFade::clear() noexcept
{
    length = 0;
    position = 0;
}
} // namespace dsp
