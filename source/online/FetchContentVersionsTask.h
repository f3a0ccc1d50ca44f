#pragma once

#include "foundation/Task.h"

#include <juce_core/juce_core.h>

namespace FetchContentVersions
{
// Asks the service for the current version of every set and mood.
class Task : public async::Task<Task, juce::var>
{
public:
    Task (async::Context* context, Completion callback);

    void run() override;
};
} // namespace FetchContentVersions
