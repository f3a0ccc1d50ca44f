#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace dsp
{
// Records the audio at the start of a tape stop and plays it back slowing down to a
// standstill, with the level falling along the same curve.
class TapeStop
{
public:
    explicit TapeStop (float durationSeconds);

    // Prepare steps only: reallocates when the length or channel count changed.
    void setSize (int numChannels, double sampleRate);

    void reset() noexcept;

    // Appends as much of the block as fits; returns the frames written.
    int write (const juce::AudioBuffer<float>& block) noexcept;

    // Replaces the block with the slowed playback; returns the frames that could be rendered.
    int read (juce::AudioBuffer<float>& block) noexcept;

    float getRate() const noexcept { return rate; }
    int getWritePosition() const noexcept { return writePosition; }
    float getReadPosition() const noexcept { return readPosition; }
    int getBufferLength() const noexcept { return buffer.getNumSamples(); }

private:
    float durationSeconds;
    float rate = 0.0f;
    int writePosition = 0;
    float readPosition = 0.0f;
    float elapsed = 0.0f;
    double sampleRate = 44100.0;
    juce::AudioBuffer<float> buffer;
};
} // namespace dsp
