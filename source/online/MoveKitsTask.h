#pragma once

#include "foundation/Task.h"

#include <juce_core/juce_core.h>
#include <functional>
#include <memory>

namespace MoveKits
{
struct Options
{
    juce::File destination;
    juce::StringArray files; // full paths, moved in this order
    std::function<void (int current, int total)> onProgress; // message thread, before each file
};

// Moves downloaded content into a new folder one file after another. A file reaches its target
// completely before the source goes, and a file that already is its own target (the same folder,
// reached directly or through a link) is left alone.
class Task : public async::Task<Task, void>
{
public:
    Task (async::Context& context, std::shared_ptr<Options> options, Completion callback);

    void run() override;

    // Puts one file into the folder; false when it could not be copied.
    static bool moveFile (const juce::File& source, const juce::File& destinationFolder);

private:
    std::shared_ptr<Options> options;
};
} // namespace MoveKits
