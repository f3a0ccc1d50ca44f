#pragma once

#include "sampler/TimeStretchEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <memory>
#include <vector>

namespace RubberBand
{
class RubberBandStretcher;
}

namespace sampler
{
// The time-stretch engine over the Rubber Band library in real-time mode (finer engine with
// its short window, high-consistency pitch, no threads of its own).
//
// Rubber Band wants silent padding before its first input and then drops its start delay;
// the processor's pre-roll is real audio, so this layer feeds the padding itself. The first
// process call after a reset may make one or two small allocations inside the library;
// steady processing makes none.
class RubberBandEngine final : public TimeStretchEngine
{
public:
    // The largest input handed to the library in one call.
    static constexpr int maxProcessFrames = 16384;

    // The engine's creation: returns null when the library cannot be set up. Allocates; never
    // call it on the audio thread.
    static std::unique_ptr<TimeStretchEngine> createInstance (int numChannels, float sampleRate, int mode, float minimumCombinedFactor);

    RubberBandEngine (int numChannels, float sampleRate, float minimumCombinedFactor);
    ~RubberBandEngine() override;

    void resetInstance() override;
    void setStretchAndPitch (float stretch, float& pitch, bool preserveFormants) override;
    int getFramesNeeded() override;
    int getPreRollFramesNeeded() override;
    int processFirstBlock (const float* const* input, int numFrames, float* const* output, int maxOutputFrames) override;
    int getInitialLatency() override;
    int pushInput (const float* const* input, int numFrames) override;
    int getProcessStepCount() override { return 0; }
    void processStep() override {}
    int pullOutput (float* const* output, int maxOutputFrames) override;

private:
    void feed (const float* const* input, int numFrames);

    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher;
    int numChannels;
    float minimumCombinedFactor;
    double timeRatio = 1.0;
    double pitchScale = 1.0;
    bool primed = false;
    int latency = 0;
    juce::AudioBuffer<float> silence;
    std::vector<const float*> offsetInput;
    std::vector<float*> offsetOutput;
};
} // namespace sampler
