#pragma once

#include "foundation/Task.h"

#include <juce_core/juce_core.h>
#include <functional>
#include <memory>

class ContentMoveGate;
class Logger;

namespace samplekit
{
class SampleKitManager;
}
namespace moodkit
{
class MoodKitManager;
}

namespace UpdateKits
{
struct Options
{
    // Shared like the managers: the job may still log after the instance is gone. May be null.
    std::shared_ptr<Logger> logger;
    // Shared with the job and its downloads, which may outlive the instance that started them.
    std::shared_ptr<samplekit::SampleKitManager> sampleKitManager;
    std::shared_ptr<moodkit::MoodKitManager> moodKitManager;
    juce::StringArray kitIds;
    juce::StringArray moodIds;
    std::function<void (int done, int total)> onProgress; // message thread; may be empty
    // While the content moves to a new folder the downloads wait, then go to that folder; may be empty.
    std::shared_ptr<ContentMoveGate> gate;
};

struct Result
{
    juce::StringArray updatedKitIds;
    juce::StringArray failedKitIds;
    juce::StringArray updatedMoodIds;
    juce::StringArray failedMoodIds;
};

// Downloads the given sets and moods again, all at once, waits until every one has reported,
// rescans both libraries once and reloads the active set and mood when they were updated.
class Task : public async::Task<Task, Result>
{
public:
    Task (async::Context& context, std::shared_ptr<Options> options, Completion callback);

    void run() override;

    // How long the job waits, once every download has ended, for their reports to arrive.
    static constexpr int reportTimeoutMs = 5000;

private:
    std::shared_ptr<Options> options;
};
} // namespace UpdateKits
