#pragma once

#include <functional>
#include <memory>

namespace sampler
{
// The time-stretch and pitch-shift engine one sample processor drives. The operations mirror
// the engine's own calling sequence: create, reset, set factors, pre-roll the first block,
// then push input, run the due steps and pull output.
//
// Creation and destruction allocate and run off the audio thread only; every other operation
// is called on the audio thread and must not allocate in steady state.
class TimeStretchEngine
{
public:
    // Creation: channel count, sample rate, engine mode and the minimum combined factor
    // (stretch x pitch). Returns null when the engine cannot be made.
    using Factory = std::function<std::unique_ptr<TimeStretchEngine> (int numChannels,
                                                                      float sampleRate,
                                                                      int mode,
                                                                      float minimumCombinedFactor)>;

    // Destruction frees the instance.
    virtual ~TimeStretchEngine() = default;

    // Clears the engine's history: the next output starts fresh and needs a new pre-roll.
    virtual void resetInstance() = 0;

    // The next output follows these factors. pitch may be changed to the value actually used.
    virtual void setStretchAndPitch (float stretch, float& pitch, bool preserveFormants) = 0;

    // Input frames the next pushInput takes (at least 1).
    virtual int getFramesNeeded() = 0;

    // Input frames processFirstBlock takes; 0 once primed.
    virtual int getPreRollFramesNeeded() = 0;

    // Primes the engine with the first real input; returns the output frames written (at most maxOutputFrames).
    virtual int processFirstBlock (const float* const* input, int numFrames, float* const* output, int maxOutputFrames) = 0;

    // Output frames to drop after the first block.
    virtual int getInitialLatency() = 0;

    // Hands input to the engine; 0 on success.
    virtual int pushInput (const float* const* input, int numFrames) = 0;

    // Processing slices due before pullOutput.
    virtual int getProcessStepCount() = 0;
    virtual void processStep() = 0;

    // Writes the waiting output (at most maxOutputFrames); returns the frames written.
    virtual int pullOutput (float* const* output, int maxOutputFrames) = 0;
};
} // namespace sampler
