#pragma once

#include "sampler/TimeStretchEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <memory>

namespace testing_support
{
// A deterministic stand-in for the time-stretch engine: no pitch change, time stretch by
// nearest-frame resampling, a fixed pre-roll and a fixed latency of silent frames.
class FakeTimeStretchEngine final : public sampler::TimeStretchEngine
{
public:
    struct Settings
    {
        int preRollFrames = 64;
        int framesNeeded = 256;  // 0 imitates an engine that asks for nothing
        int latency = 32;
    };

    FakeTimeStretchEngine (int numChannels, Settings settings);

    static sampler::TimeStretchEngine::Factory factory();
    static sampler::TimeStretchEngine::Factory factory (Settings settings);

    void resetInstance() override;
    void setStretchAndPitch (float stretch, float& pitch, bool preserveFormants) override;
    int getFramesNeeded() override { return settings.framesNeeded; }
    int getPreRollFramesNeeded() override { return primed ? 0 : settings.preRollFrames; }
    int processFirstBlock (const float* const* input, int numFrames, float* const* output, int maxOutputFrames) override;
    int getInitialLatency() override { return settings.latency; }
    int pushInput (const float* const* input, int numFrames) override;
    int getProcessStepCount() override { return 0; }
    void processStep() override {}
    int pullOutput (float* const* output, int maxOutputFrames) override;

    float lastStretch = 1.0f;
    float lastPitch = 1.0f;

private:
    void append (const float* const* input, int numFrames);

    int numChannels;
    Settings settings;
    bool primed = false;
    double phase = 0.0;
    juce::AudioBuffer<float> pending;
    int pendingFrames = 0;
};
} // namespace testing_support
