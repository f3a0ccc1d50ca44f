#pragma once

#include "foundation/Task.h"

#include <juce_core/juce_core.h>
#include <functional>
#include <memory>

class ContentMoveGate;

namespace samplekit
{
class SampleKitManager;
}

namespace DownloadKit
{
// What a starter hands to the three steps of one set download; never changed after the start.
struct Options
{
    // Shared: a step still running after the instance is gone keeps its library alive.
    std::shared_ptr<samplekit::SampleKitManager> manager;
    juce::String kitId;
    std::function<void (long long, long long)> onProgress; // on the download's own thread; may be empty
    bool rescan = false;
    // While the content moves to a new folder the files wait, then go to that folder; may be empty.
    std::shared_ptr<ContentMoveGate> gate;
};

// First step of a set download: fetches the set's metadata text and validates it.
class Task : public async::Task<Task, void>,
             public async::Restricted
{
public:
    Task (async::Context* context, std::shared_ptr<Options> options, Completion callback);

    void run() override;

private:
    std::shared_ptr<Options> options;
};
} // namespace DownloadKit
