#pragma once

#include "foundation/Task.h"

#include <juce_core/juce_core.h>

namespace FetchKitMoodId
{
// Asks the service which mood a set belongs to.
class Task : public async::Task<Task, juce::String>
{
public:
    Task (async::Context* context, const juce::String& kitId, Completion callback);

    void run() override;

    // The outcome of a reply that arrived without a request error: the mood id, or the error
    // to post when the reply names no usable one.
    static std::error_code readMoodId (const juce::var& body, juce::String& moodId);

private:
    const juce::String kitId;
};
} // namespace FetchKitMoodId
