#pragma once

#include "foundation/Task.h"

#include <juce_core/juce_core.h>
#include <memory>

class ContentMoveGate;

namespace moodkit
{
class MoodKitManager;
}

namespace DownloadMood
{
// What a starter hands to the three steps of one mood download; never changed after the start.
struct Options
{
    // Shared: a step still running after the instance is gone keeps its library alive.
    std::shared_ptr<moodkit::MoodKitManager> manager;
    juce::String moodId;
    bool rescan = false;
    // While the content moves to a new folder the files wait, then go to that folder; may be empty.
    std::shared_ptr<ContentMoveGate> gate;
};

// First step of a mood download: fetches the mood's metadata text and validates it.
class Task : public async::Task<Task, void>
{
public:
    Task (async::Context* context, std::shared_ptr<Options> options, Completion callback);

    void run() override;

private:
    std::shared_ptr<Options> options;
};
} // namespace DownloadMood
