#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace sampler
{
// A band-limited resampler over a running stream: output frame j is the input read at
// position j x step (plus the start), interpolated with a Kaiser-windowed sinc whose cut-off
// follows the step, so reading faster than the input rate never folds high partials back.
// The pitch shift of the time-stretch engine: the stretcher itself then runs at pitch 1.
//
// prepare allocates; everything else runs on the audio thread without allocating.
class StreamResampler
{
public:
    // Zero crossings of the kernel on each side at a step of 1 (the kernel widens with the step).
    static constexpr int zeroCrossings = 16;
    static constexpr double maxStep = 8.0;

    void prepare (int numChannels, int capacityFrames);

    // Clears the history (silence before the stream) and drops the next skipFrames input frames.
    void reset (int skipFrames) noexcept;

    int getFreeSpace() const noexcept { return capacity - filled; }

    // Appends up to the free space; returns the frames taken (skipped ones included).
    int write (const float* const* input, int numFrames) noexcept;

    // Writes as many output frames (at most maxFrames) as the input written so far allows.
    int read (float* const* output, int maxFrames, double step) noexcept;

private:
    int numChannels = 0;
    int capacity = 0;
    int filled = 0;
    int skip = 0;
    // The read position, as a whole frame of the buffer and a fraction kept apart, so its
    // rounding never depends on when the buffer was compacted.
    int base = 0;
    double fraction = 0.0;
    juce::AudioBuffer<float> buffer;
    juce::HeapBlock<float> weights;
};
} // namespace sampler
