#pragma once

#include "foundation/Task.h"

#include <juce_core/juce_core.h>
#include <functional>
#include <memory>
#include <vector>

class ContentMoveGate;

namespace MoveKits
{
struct Options
{
    juce::File destination;
    juce::StringArray files; // full paths, moved in this order
    // When set, called on the task's thread as the move begins, in place of `files`: the
    // content is listed once nothing else writes into its folder.
    std::function<juce::StringArray()> listFiles;
    // Closed by the starter; the move begins once no download is writing into the folder.
    std::shared_ptr<ContentMoveGate> gate;
    std::function<void (int current, int total)> onProgress; // message thread, before each unit

    // Filled by the task before it reports: the units it was given, those that could not move,
    // and the files it could not put back after a move that did not finish (they are in the
    // destination).
    int unitCount = 0;
    int failedUnitCount = 0;
    juce::StringArray notRestored;
};

// Moves downloaded content into a new folder. A set's ".kit" and ".meta", and a mood's ".mood"
// and ".moodmeta", move as one unit: both arrive or both stay. The move is whole or nothing:
// when a unit fails or the move is cancelled, the units already moved go back, so the content
// is never split between two folders. A file that already is its own target (the same
// folder, reached directly or through a link) is left alone.
class Task : public async::Task<Task, void>,
             public async::Conditional
{
public:
    Task (async::Context& context, std::shared_ptr<Options> options, Completion callback);

    bool isReady() override;
    void run() override;

    // The files that move together, in list order: pairs of one name with the two extensions
    // of a set or a mood, every other file alone.
    static std::vector<juce::StringArray> groupIntoUnits (const juce::StringArray& files);

    // Puts the unit's files into the folder: all of them or none; false when they could not go.
    static bool moveUnit (const juce::StringArray& unit, const juce::File& destinationFolder);

    // Tests hold a move before a unit (its index, on the task's thread); nullptr removes it.
    static void setBeforeUnitHookForTesting (std::function<void (int unit)> hook);

    // Puts one file into the folder; false when it could not be copied.
    static bool moveFile (const juce::File& source, const juce::File& destinationFolder);

private:
    // Moves the units back to the folders they came from, newest first.
    void restore (const std::vector<juce::StringArray>& moved);

    std::shared_ptr<Options> options;
};
} // namespace MoveKits
