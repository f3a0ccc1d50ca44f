#pragma once

#include "sampler/StreamResampler.h"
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
// its short window, no threads of its own).
//
// The library only stretches (at the time ratio times the pitch scale, its pitch left at
// exactly 1, where it resamples nothing); the pitch comes from resampling its output here,
// at a fraction of the cost of the library's own resampler, and follows a new pitch at once.
//
// Rubber Band wants silent padding before its first input and then drops its start delay;
// the processor's pre-roll is real audio, so this layer feeds the padding itself and drops
// the delay before resampling (getInitialLatency is then 0). The first process call after a
// reset may make one or two small allocations inside the library; steady processing makes none.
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
    StreamResampler resampler;
    juce::AudioBuffer<float> silence;
    juce::AudioBuffer<float> stretched;
    std::vector<const float*> offsetInput;
    std::vector<float*> offsetOutput;
};
} // namespace sampler
