#pragma once

#include "foundation/Task.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include <memory>

namespace FetchKitDemo
{
// A decoded demo; empty (no buffer, rate 0) beside every error.
struct Result
{
    Result() = default;
    Result (std::unique_ptr<juce::AudioBuffer<float>> b, double rate) : buffer (std::move (b)), sampleRate (rate) {}

    std::unique_ptr<juce::AudioBuffer<float>> buffer;
    double sampleRate = 0.0;
};

// Fetches a set's record and starts the download of the demo audio it names.
class Task : public async::Task<Task, Result>,
             public async::HighPriority
{
public:
    Task (async::Context* context, const juce::String& kitId, Completion callback);

    void run() override;

private:
    const juce::String kitId;
};
} // namespace FetchKitDemo
