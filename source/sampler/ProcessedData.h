#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace sampler
{
// A sample's audio converted to one host sample rate.
struct ProcessedData
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0;
};
} // namespace sampler
