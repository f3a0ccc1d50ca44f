#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace dsp
{
// A multichannel circular frame queue. A full ring reads as empty, so callers size it
// larger than anything they keep queued.
class RingBuffer
{
public:
    // Reallocates (prepare steps only), clears the audio and both indexes.
    void setSize (int numChannels, int capacity);

    // Copies numFrames frames in; returns 0 without writing when the channel counts differ.
    // Does not look at the read index: pushing more than the free space overwrites unread frames.
    int push (const juce::AudioBuffer<float>& source, int sourceStart, int numFrames) noexcept;

    int getNumReady() const noexcept;

    // Copies numFrames frames out and advances the read index; the caller checks getNumReady first.
    void pop (juce::AudioBuffer<float>& destination, int destStart, int numFrames) noexcept;

    void skip (int numFrames) noexcept;
    void clear() noexcept;

    int getNumChannels() const noexcept { return numChannels; }
    int getCapacity() const noexcept { return capacity; }

private:
    int numChannels = 0;
    int capacity = 0;
    int writeIndex = 0;
    int readIndex = 0;
    juce::AudioBuffer<float> buffer;
};
} // namespace dsp
