#pragma once

#include "foundation/Task.h"

#include <juce_core/juce_core.h>
#include <atomic>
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
    // Closed by the starter; the move begins once no download is writing into the folder, and
    // the task opens it again when it ends, whatever the outcome.
    std::shared_ptr<ContentMoveGate> gate;
    std::function<void (int current, int total)> onProgress; // message thread, before each unit

    // When set, the move is recorded in this file while it runs (ContentMoveRecord), so a start
    // after an interruption can settle it.
    juce::File recordFile;
    // The download location before the move; the folder of the first file when empty.
    juce::File origin;
    // On the task's thread once every unit has arrived: saves the destination as the download
    // location, on disk at once; false when it could not (the move then undoes its copies). The
    // same call puts the origin back when the switch cannot complete.
    std::function<bool (const juce::File& location)> saveLocation;
    // On the task's thread once the content is in place in the destination, before any old
    // file goes: every library follows it there.
    std::function<void (const juce::File& folder)> follow;

    // Filled by the task before it reports.
    int unitCount = 0;
    bool switched = false;         // the content is in the destination and the location names it
    bool locationNotSaved = false; // the switch failed: the location could not be saved
    juce::StringArray notMoved;    // names of the files of the unit that could not move
    juce::StringArray notRemoved;  // full paths of old files left behind after the switch
    std::atomic<bool> ended { false };
};

// Moves downloaded content into a new folder: copy, switch, then delete. A set's ".kit" and
// ".meta", and a mood's ".mood" and ".moodmeta", move as one unit. Every unit is first copied
// under a hidden name while its files stay where they are; only once all have arrived does the
// download location switch and the copies take their names; only then do the old files go. A
// failure or a cancel before the switch deletes only the copies this move made, so a file
// already in the destination is replaced only at the switch and never deleted. A file that
// already is its own target (the same folder, reached through a link) is left alone.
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

    // The points at which tests hold or end a move, on the task's thread: before a unit is
    // copied, once all are copied, once the location is switched, once the copies are in place,
    // and after a unit's old files went.
    enum class Step
    {
        unit,
        copied,
        switched,
        placed,
        removed
    };
    static void setStepHookForTesting (std::function<void (Step step, int unit)> hook);
    // The same, for the point before each unit only; nullptr removes it.
    static void setBeforeUnitHookForTesting (std::function<void (int unit)> hook);

private:
    void runMove();
    std::shared_ptr<Options> options;
};
} // namespace MoveKits
