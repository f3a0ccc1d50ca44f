#pragma once

#include "foundation/Task.h"

#include <juce_core/juce_core.h>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ContentMoveGate;
class ContentMoveLock;

namespace MoveKits
{
struct Options
{
    juce::File destination;
    juce::StringArray files; // full paths, moved in this order
    // When set, called on the task's thread as the move begins, in place of `files`: the
    // content is listed once nothing else writes into its folder. Nothing when there is no
    // library left to list (the instance that asked is gone): the move then ends cancelled.
    std::function<std::optional<juce::StringArray>()> listFiles;
    // Closed by the starter; the move begins once no download of this process is writing into
    // the folder, and the task opens it again when it ends, whatever the outcome.
    std::shared_ptr<ContentMoveGate> gate;
    // When set, its move lock is held by the starter. The task waits, on its thread, until no
    // writer of any process writes (the content lock), and lets go of both when it ends, as
    // late as that may be: never while any of its work can still run.
    std::shared_ptr<ContentMoveLock> lock;
    std::function<void (int current, int total)> onProgress; // message thread, before each unit

    // When set, the move is recorded in this file while it runs (ContentMoveRecord), so a start
    // after an interruption can settle it.
    juce::File recordFile;
    // With the locks held, before anything else: settles what an earlier move left. False when
    // a record stays that could not be settled; the move then does not begin, so that record
    // is never replaced.
    std::function<bool()> settle;
    // The download location before the move; the folder of the first file when empty.
    juce::File origin;
    // When set, the download location as the settings file holds it now, read once the locks
    // are held: the move starts from there (it replaces `origin`).
    std::function<juce::File()> readLocation;
    // On the task's thread once every unit has arrived: saves the destination as the download
    // location, on disk at once; false when it could not (the move then undoes its copies).
    std::function<bool (const juce::File& location)> saveLocation;
    // The same for putting the origin back when the switch cannot complete; when it fails, the
    // process keeps the origin in memory. Empty: saveLocation serves.
    std::function<bool (const juce::File& location)> restoreLocation;
    // On the task's thread: every library of the process follows the content into the folder,
    // and rescans also when it already pointed there. Called with the origin as the move begins
    // and with the destination once the content is in place there, before any old file goes.
    std::function<void (const juce::File& folder, bool rescan)> follow;

    // Filled by the task before it reports.
    int unitCount = 0;
    bool switched = false;         // the content is in the destination and the location names it
    bool locationNotSaved = false; // the switch failed: the location could not be saved
    juce::StringArray notMoved;    // names of the files of the unit that could not move
    juce::StringArray notRemoved;  // full paths of old files left behind after the switch
    juce::String refused;          // why the move was refused before anything changed, or empty
    std::atomic<bool> ended { false };
};

// Moves downloaded content into a new folder: copy, switch, then delete. A set's ".kit" and
// ".meta", and a mood's ".mood" and ".moodmeta", move as one unit. Every unit is first copied
// under a hidden name while its files stay where they are; only once all have arrived does the
// download location switch and the copies take their names; only then do the old files go. A
// failure or a cancel before the switch deletes only the copies this move made, so a file
// already in the destination is replaced only at the switch and never deleted. A file that
// already is its own target (the same folder, reached through a link) is left alone. With
// nothing to move the location still switches: a library with no downloads moves too. Before
// anything changes, the destination must take a new file, and the record must be one that a
// later settling would accept.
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
    // copied, once all are copied, once the location is switched, once the record says so
    // (the copies still hidden), once the copies are in place, and after a unit's old files went.
    enum class Step
    {
        unit,
        copied,
        switched,
        recorded,
        placed,
        removed
    };
    static void setStepHookForTesting (std::function<void (Step step, int unit)> hook);
    // The same, for the point before each unit only, with the move's cancellation (a hold that
    // lets the move go once it was cancelled); nullptr removes it.
    static void setBeforeUnitHookForTesting (std::function<void (int unit, const std::atomic<bool>& cancelled)> hook);

private:
    void runMove();
    std::shared_ptr<Options> options;
};
} // namespace MoveKits
