#pragma once

#include "foundation/Task.h"

#include <juce_core/juce_core.h>

namespace FetchMoodKits
{
// Asks the service which sets belong to a mood.
class Task : public async::Task<Task, juce::StringArray>
{
public:
    Task (async::Context* context, const juce::String& moodId, Completion callback);

    void run() override;

    // The set ids of a reply that arrived without a request error, in the reply's order, or
    // the error to post when it holds none.
    static std::error_code readKitIds (const juce::var& body, juce::StringArray& kitIds);

private:
    const juce::String moodId;
};
} // namespace FetchMoodKits
