/*
 * Checks that a move of content files into a new folder, driven by a task on an async context,
 * copies whole units under hidden names, switches the saved location only when everything is in
 * place, and otherwise leaves the old folder as it was. The fixture builds the task's options,
 * runs it, pumps messages until its completion callback fires, and then reads back the result
 * fields the task wrote into those options. Most checks compare top-level snapshots of folders
 * taken before and after. Tests that install the static step hook clear it after the run, since it
 * would otherwise fire in later tests.
 */
#include "foundation/Context.h"
#include "foundation/Executor.h"
#include "online/ContentMoveGate.h"
#include "online/ContentMoveLock.h"
#include "online/ContentMoveRecord.h"
#include "online/MoveKitsTask.h"
#include "support/ImmutableFlag.h"
#include "support/MoveHold.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace
{
using Units = std::vector<juce::StringArray>;

// Takes a one-level snapshot of a folder, mapping each entry name to its text. Subfolders map to
// "<folder>", so their insides are not compared. Two snapshots are equal only when the same names
// hold the same text. The hidden ".name.moving" copies appear in these snapshots, and the cancel
// tests depend on that.
std::map<juce::String, juce::String> readAll (const juce::File& folder)
{
    std::map<juce::String, juce::String> files;
    // The false asks for no recursion. Only the folder's direct entries are read.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        files[entry.getFile().getFileName()] = entry.getFile().isDirectory() ? "<folder>" : entry.getFile().loadFileAsString();
    return files;
}

// Each test gets its own context and fresh "from" and "to" temp folders. Tests that loop over
// cases empty and recreate these folders themselves.
class MoveKitsTask : public ::testing::Test
{
protected:
    // Filled in by the completion callback. The options are kept so a test can read the fields the
    // task sets on them, such as unitCount, switched, notMoved, refused and notRemoved.
    struct Outcome
    {
        bool done = false;
        async::ErrorResult error;
        std::shared_ptr<MoveKits::Options> options;
    };

    // The progress callback captures this and appends each (current, total) report to the
    // fixture's progress list. The options must therefore not be used after the fixture is gone.
    std::shared_ptr<MoveKits::Options> makeOptions (const juce::File& destination, const juce::StringArray& files)
    {
        auto options = std::make_shared<MoveKits::Options>();
        options->destination = destination;
        options->files = files;
        options->onProgress = [this] (int current, int total) { progress.emplace_back (current, total); };
        return options;
    }

    // The callback writes into a local Outcome by reference, so this waits for it before
    // returning. Passing keep hands the executor to the caller; otherwise the executor lives only
    // until this returns.
    Outcome run (std::shared_ptr<MoveKits::Options> options, std::shared_ptr<async::Executor>* keep = nullptr)
    {
        Outcome outcome;
        outcome.options = options;
        // The callback sets error before done, so a test that sees done also sees the final error.
        auto task = std::make_shared<MoveKits::Task> (context, options, [&outcome] (const async::ErrorResult& e)
        {
            outcome.error = e;
            outcome.done = true;
        });
        auto executor = context.run (task);
        if (keep != nullptr)
            *keep = executor;
        // Drops the test's own reference to the task before waiting, so the test itself does not
        // keep the task alive.
        task.reset();
        // EXPECT rather than ASSERT: a timeout is reported as a failure, but the outcome is still
        // returned for the remaining checks.
        EXPECT_TRUE (testing_support::pumpUntil ([&] { return outcome.done; }, 10000));
        // A short extra pump after the callback, so messages posted around the end of the task are
        // handled before results are read.
        testing_support::pumpMessages (50);
        return outcome;
    }

    Outcome move (const juce::File& destination, const juce::StringArray& files)
    {
        return run (makeOptions (destination, files));
    }

    // Creates or overwrites a file with the given text and returns it.
    juce::File file (const juce::File& folder, const char* name, const char* text)
    {
        auto f = folder.getChildFile (name);
        f.replaceWithText (text);
        return f;
    }

    // A set, a mood and a loose file in `from`, in the order a move lists them.
    juce::StringArray writeContent()
    {
        // This order yields four units: {a.kit, a.meta}, {b.kit, b.meta}, {m.mood, m.moodmeta} and
        // {loose.txt}. That is where the unitCount of 4 and the totals of 4 in the progress checks
        // come from.
        return { file (from, "a.kit", "A").getFullPathName(), file (from, "a.meta", "A meta").getFullPathName(),
                 file (from, "b.kit", "B").getFullPathName(), file (from, "b.meta", "B meta").getFullPathName(),
                 file (from, "m.mood", "M").getFullPathName(), file (from, "m.moodmeta", "M meta").getFullPathName(),
                 file (from, "loose.txt", "L").getFullPathName() };
    }

    // Tests run as root: a folder with something in it where a file should go stops it.
    void block (const char* name)
    {
        // The child file makes the folder non-empty, so an attempt to put a file in its place
        // cannot simply remove the folder.
        to.getChildFile (name).createDirectory();
        to.getChildFile (name).getChildFile ("occupied").create();
    }

    // The whole test shares one context. Every task here is started through context.run.
    async::Context context { 2, 5 };
    juce::File from = testing_support::makeTempFolder ("from");
    juce::File to = testing_support::makeTempFolder ("to");
    // Appended by the progress callback from makeOptions. Tests that loop clear it before each
    // case.
    std::vector<std::pair<int, int>> progress;
};
} // namespace

// An empty list still saves and follows the destination exactly once. It reports no progress,
// counts zero units, and leaves no record file behind even though one was named.
TEST_F (MoveKitsTask, WithNothingToMoveTheLocationStillSwitches)
{
    auto options = makeOptions (to, {});
    options->origin = from;
    // The record file is named but never created by the test, so the final check shows the move
    // either removes it or never writes it.
    options->recordFile = testing_support::makeTempFolder ("record").getChildFile ("Content Move.xml");
    std::vector<juce::File> saved, followed;
    options->saveLocation = [&saved] (const juce::File& folder) { saved.push_back (folder); return true; };
    // The bool passed to follow is ignored here; only the folder is recorded.
    options->follow = [&followed] (const juce::File& folder, bool) { followed.push_back (folder); };

    const auto outcome = run (options);

    EXPECT_FALSE (outcome.error.code) << outcome.error.message;
    EXPECT_TRUE (options->switched);
    EXPECT_EQ (options->unitCount, 0);
    EXPECT_EQ (saved, (std::vector<juce::File> { to }));
    EXPECT_EQ (followed, (std::vector<juce::File> { to }));
    EXPECT_TRUE (progress.empty());
    EXPECT_FALSE (options->recordFile.exists());
}

TEST_F (MoveKitsTask, PairsASetsAndAMoodsTwoFilesAndLeavesTheRestAlone)
{
    // The folder "/c" need not exist. Grouping is checked on paths alone, and no file is touched.
    const juce::File f ("/c");
    const auto p = [&f] (const char* name) { return f.getChildFile (name).getFullPathName(); };
    const struct
    {
        juce::StringArray files;
        Units units;
    } cases[] = {
        { { p ("a.kit"), p ("a.meta"), p ("m.mood"), p ("m.moodmeta") }, { { p ("a.kit"), p ("a.meta") }, { p ("m.mood"), p ("m.moodmeta") } } },
        // Partners found anywhere in the list; the unit moves where its first file is.
        { { p ("a.meta"), p ("b.kit"), p ("a.kit") }, { { p ("a.meta"), p ("a.kit") }, { p ("b.kit") } } },
        // Other names, other families and other folders do not pair.
        { { p ("a.kit"), p ("b.meta"), p ("a.moodmeta"), f.getChildFile ("x/a.meta").getFullPathName(), p ("a.txt") },
          { { p ("a.kit") }, { p ("b.meta") }, { p ("a.moodmeta") }, { f.getChildFile ("x/a.meta").getFullPathName() }, { p ("a.txt") } } },
    };
    // Each case's file list is joined into the failure message, so a mismatch shows which input
    // caused it.
    for (const auto& c : cases)
        EXPECT_EQ (MoveKits::Task::groupIntoUnits (c.files), c.units) << c.files.joinIntoString (" ");
}

// A file already at the destination under a unit's name is replaced. Afterwards the destination
// snapshot equals the old folder's, so "old A meta" is gone. Progress is reported once per unit,
// from (1, 4) up to (4, 4).
TEST_F (MoveKitsTask, MovesEveryUnitAndReplacesAFileOfTheSameName)
{
    const auto files = writeContent();
    const auto before = readAll (from);
    file (to, "a.meta", "old A meta");

    const auto outcome = move (to, files);

    EXPECT_FALSE (outcome.error.code) << outcome.error.message;
    EXPECT_EQ (outcome.options->unitCount, 4);
    EXPECT_EQ (progress, (std::vector<std::pair<int, int>> { { 1, 4 }, { 2, 4 }, { 3, 4 }, { 4, 4 } }));
    EXPECT_EQ (readAll (to), before);
    EXPECT_TRUE (readAll (from).empty());
}

// Each case's message is the failing unit's names joined by commas; notMoved holds the same names.
// The tried count is the number of progress reports, which includes the failing unit. For example,
// blocking b.meta makes the second unit fail, so there are 2 reports. Blocking a.meta and
// loose.txt makes the first unit fail, so there is 1 report and loose.txt is never reached.
TEST_F (MoveKitsTask, AUnitThatCannotMoveEndsTheMoveAndOnlyItsCopiesGo)
{
    // Either file of a pair may be the one that fails: the first, before anything of the pair
    // was copied, or the second, after its partner was. The first unit that fails ends the move.
    const struct
    {
        std::vector<const char*> blocked;
        std::string message;
        size_t tried;
    } cases[] = {
        { { "b.kit" }, "b.kit,b.meta", 2 },
        { { "b.meta" }, "b.kit,b.meta", 2 },
        { { "a.meta", "loose.txt" }, "a.kit,a.meta", 1 },
        { { "m.moodmeta" }, "m.mood,m.moodmeta", 3 },
    };
    for (const auto& c : cases)
    {
        // Both folders and the progress list are reset so every case starts from the same content.
        from.deleteRecursively();
        to.deleteRecursively();
        from.createDirectory();
        to.createDirectory();
        progress.clear();

        const auto files = writeContent();
        const auto before = readAll (from);
        // A set of the same name already at the destination stays as it was.
        file (to, "a.kit", "old A");
        for (auto* name : c.blocked)
            block (name);
        // Taken after the blocking folders are made, so the blocking folders and the old a.kit are
        // part of what must survive.
        const auto destinationBefore = readAll (to);

        const auto outcome = move (to, files);

        EXPECT_EQ (outcome.error.code, make_error_code (TaskErrorCode::CopyFileFailed)) << c.message;
        EXPECT_EQ (outcome.error.message, c.message);
        EXPECT_EQ (outcome.options->notMoved.joinIntoString (","), juce::String (c.message));
        EXPECT_FALSE (outcome.options->switched);
        EXPECT_EQ (progress.size(), c.tried) << "copying stops at the first unit that cannot go";
        // The old folder was never touched; the new one holds only what it held before.
        EXPECT_EQ (readAll (from), before) << c.message;
        EXPECT_EQ (readAll (to), destinationBefore) << c.message;
    }
}

// While held, the destination holds only hidden copies and its own old b.meta. Dropping the
// executor while the task is held ends the run as cancelled. The cancel removes the copies, never
// saves the location, and leaves both the sources and the old b.meta in place.
TEST_F (MoveKitsTask, SourcesStayUntouchedUntilTheSwitchAndACancelRemovesOnlyTheCopies)
{
    const auto files = writeContent();
    const auto before = readAll (from);
    file (to, "b.meta", "old B meta");

    // Held before its third unit until the executor is dropped.
    testing_support::MoveHold hold (2);

    Outcome outcome;
    auto options = makeOptions (to, files);
    std::atomic<int> saved { 0 };
    options->saveLocation = [&saved] (const juce::File&) { ++saved; return true; };
    // The executor is kept in a local, so the test decides when it is dropped.
    auto executor = context.run (std::make_shared<MoveKits::Task> (context, options, [&outcome] (const async::ErrorResult& e)
    {
        outcome.error = e;
        outcome.done = true;
    }));
    // ASSERT, so the test stops instead of checking folders if the hold is never reached.
    ASSERT_TRUE (hold.waitUntilHolding());
    // Two units copied under hidden names; nothing moved, nothing replaced.
    EXPECT_EQ (readAll (from), before);
    EXPECT_EQ (readAll (to), (std::map<juce::String, juce::String> { { ".a.kit.moving", "A" }, { ".a.meta.moving", "A meta" },
                                                                     { ".b.kit.moving", "B" }, { ".b.meta.moving", "B meta" },
                                                                     { "b.meta", "old B meta" } }));
    // The executor is dropped before the hold is let go, so the task resumes into a run that is
    // already cancelled.
    executor.reset();
    hold.release();

    ASSERT_TRUE (testing_support::pumpUntil ([&] { return outcome.done; }, 10000));
    EXPECT_TRUE (async::isCancelled (outcome.error.code));
    // The location was never saved, so the cancel came before any switch.
    EXPECT_EQ (saved.load(), 0);
    EXPECT_EQ (readAll (from), before);
    EXPECT_EQ (readAll (to), (std::map<juce::String, juce::String> { { "b.meta", "old B meta" } }));
}

TEST_F (MoveKitsTask, ASwitchThatCannotCompleteLeavesEverythingInTheOldFolder)
{
    // The location cannot be saved; the destination goes while the copies are made; the
    // destination goes right after the location named it.
    enum class Fault
    {
        locationNotSaved,
        destinationRemovedMidCopy,
        destinationRemovedAtSwitch
    };
    // In every fault the move reports an error, never follows a folder, and leaves the old
    // folder's snapshot unchanged.
    for (auto fault : { Fault::locationNotSaved, Fault::destinationRemovedMidCopy, Fault::destinationRemovedAtSwitch })
    {
        // Traces the fault's number so a failure names which case it came from.
        SCOPED_TRACE ((int) fault);
        from.deleteRecursively();
        to.deleteRecursively();
        from.createDirectory();
        to.createDirectory();
        const auto files = writeContent();
        const auto before = readAll (from);

        auto options = makeOptions (to, files);
        options->origin = from;
        std::vector<juce::File> saved;
        options->saveLocation = [&saved, fault] (const juce::File& folder)
        {
            saved.push_back (folder);
            return fault != Fault::locationNotSaved;
        };
        std::vector<juce::File> followed;
        options->follow = [&followed] (const juce::File& folder, bool) { followed.push_back (folder); };
        // The hook runs at each step the task reports and receives the step and a unit number. It
        // removes the destination either when unit 2 is reported during copying, or once the
        // switch step is reached.
        MoveKits::Task::setStepHookForTesting ([this, fault] (MoveKits::Task::Step step, int unit)
        {
            if ((fault == Fault::destinationRemovedMidCopy && step == MoveKits::Task::Step::unit && unit == 2)
                || (fault == Fault::destinationRemovedAtSwitch && step == MoveKits::Task::Step::switched))
                to.deleteRecursively();
        });
        const auto outcome = run (options);
        // Cleared at once, because the hook captures this and fault and would otherwise act in
        // later runs.
        MoveKits::Task::setStepHookForTesting ({});

        // Any error code is accepted here; the specific codes and messages are checked per fault
        // below.
        EXPECT_TRUE (outcome.error.code);
        EXPECT_FALSE (options->switched);
        EXPECT_TRUE (followed.empty());
        EXPECT_EQ (readAll (from), before);
        // Two of the faults remove the destination, so its contents are checked only if it is
        // still there.
        if (to.isDirectory())
            EXPECT_TRUE (readAll (to).empty());
        switch (fault)
        {
            case Fault::locationNotSaved:
                EXPECT_TRUE (options->locationNotSaved);
                EXPECT_EQ (saved, (std::vector<juce::File> { to }));
                break;
            case Fault::destinationRemovedMidCopy:
                // The mood unit is the one reported as failing, and the location is never saved.
                EXPECT_EQ (outcome.error.message, "m.mood,m.moodmeta");
                EXPECT_TRUE (saved.empty());
                break;
            case Fault::destinationRemovedAtSwitch:
                // Reported by name, and the location named the old folder again.
                EXPECT_EQ (outcome.error.code, make_error_code (TaskErrorCode::CopyFileFailed));
                EXPECT_TRUE (outcome.options->notMoved.contains ("a.kit"));
                // The location is saved twice: first as the destination, then back to the old
                // folder once the switch cannot complete.
                EXPECT_EQ (saved, (std::vector<juce::File> { to, from }));
                break;
        }
    }
}

TEST_F (MoveKitsTask, OldFilesThatCannotBeRemovedAreNamedAndTheMoveStillCompletes)
{
    // A read-only mount of the old folder where the machine allows one: its files can be read
    // (and, as another file system, are copied rather than linked) but not deleted.
    const auto files = writeContent();
    const auto before = readAll (from);
    // A bind mount needs privileges the machine may lack. If it fails, the test returns early and
    // counts as passed.
    if (::mount (from.getFullPathName().toRawUTF8(), from.getFullPathName().toRawUTF8(), nullptr, MS_BIND, nullptr) != 0)
    {
        std::cout << "[ note ] no bind mount on this machine: test left out\n";
        return;
    }
    // Remounting the bind read-only lets the files be read but not deleted. The move still
    // switches, and notRemoved lists every source file in its original order.
    const auto remounted = ::mount (nullptr, from.getFullPathName().toRawUTF8(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    if (remounted)
    {
        const auto outcome = move (to, files);
        EXPECT_FALSE (outcome.error.code) << outcome.error.message;
        EXPECT_TRUE (outcome.options->switched);
        EXPECT_EQ (outcome.options->notRemoved, files);
        // The copies arrived intact while the originals stayed, so both folders show the same
        // snapshot.
        EXPECT_EQ (readAll (to), before);
        EXPECT_EQ (readAll (from), before);
    }
    ::umount (from.getFullPathName().toRawUTF8());
    if (! remounted)
        std::cout << "[ note ] no read-only remount on this machine: test left out\n";
}

TEST_F (MoveKitsTask, WaitsForDownloadsWritingIntoTheFolderAndListsTheContentWhenItBegins)
{
    // A download of this process (the gate), or of another process (the content lock, which a
    // lock object of its own stands in for).
    const auto lockFile = testing_support::makeTempFolder ("lock").getChildFile ("Content Move.lock");
    // Each pass holds exactly one writer. Passes that do not use the other-process writer never
    // enter the second lock object; passes that do use it leave the optional gate entry empty.
    for (const auto otherProcess : { false, true })
    {
        SCOPED_TRACE (otherProcess ? "another process" : "this process");
        from.deleteRecursively();
        to.deleteRecursively();
        from.createDirectory();
        to.createDirectory();

        auto gate = std::make_shared<ContentMoveGate> (lockFile);
        // A second lock object on the same lock file, entered as shared, plays the part of a
        // writer in another process.
        ContentMoveLock otherWriter (lockFile);
        std::optional<ContentMoveGate::Entry> writing;
        if (otherProcess)
            ASSERT_TRUE (otherWriter.tryEnterShared());
        else
            writing.emplace (gate->enter ([] { return false; })); // a download is writing
        // The gate is closed while a writer is still inside it.
        gate->close();

        auto options = makeOptions (to, {});
        options->gate = gate;
        options->lock = std::make_shared<ContentMoveLock> (lockFile);
        // The test takes the move lock before the task starts. The checks at the end show the task
        // lets it go.
        ASSERT_TRUE (options->lock->tryEnterMove());
        std::atomic<int> listed { 0 };
        // Counts calls, so the checks show the list is taken only once, and only after the writers
        // have left.
        options->listFiles = [&]() -> std::optional<juce::StringArray>
        {
            ++listed;
            return juce::StringArray { from.getChildFile ("late.kit").getFullPathName(), from.getChildFile ("late.meta").getFullPathName() };
        };

        Outcome outcome;
        auto executor = context.run (std::make_shared<MoveKits::Task> (context, options, [&outcome] (const async::ErrorResult& e)
        {
            outcome.error = e;
            outcome.done = true;
        }));
        // After 200 pumps the listing has not been asked for and the task has not ended, so it is
        // waiting on the writer.
        testing_support::pumpMessages (200);
        EXPECT_EQ (listed.load(), 0);
        EXPECT_FALSE (outcome.done);

        // The download's files are in place before the move looks.
        file (from, "late.kit", "K");
        file (from, "late.meta", "M");
        // Both kinds of writer are let go, though in each pass only one was held.
        writing.reset();
        otherWriter.exit();

        ASSERT_TRUE (testing_support::pumpUntil ([&] { return outcome.done; }, 10000));
        EXPECT_FALSE (outcome.error.code) << outcome.error.message;
        EXPECT_EQ (listed.load(), 1);
        EXPECT_EQ (readAll (to), (std::map<juce::String, juce::String> { { "late.kit", "K" }, { "late.meta", "M" } }));
        // The move's end let go of its locks and opened the gate.
        EXPECT_TRUE (gate->isOpen());
        ContentMoveLock next (lockFile);
        // Both entries succeed only if the ended move no longer holds its move lock and no shared
        // holder remains.
        EXPECT_TRUE (next.tryEnterMove() && next.tryEnterExclusive());
    }
}

TEST_F (MoveKitsTask, AnEndingMoveRemovesOnlyItsOwnRecordAndItsOwnCopies)
{
    // Held before its third unit, the move has copied two units; then another move's record
    // and a copy of another's under the name of one of its own stand where its own were. It
    // is cancelled and undoes only what it made. (A recorded move takes content files only.)
    auto files = writeContent();
    // Removed from the list only; loose.txt stays on disk, so it is part of the snapshot that must
    // survive.
    files.removeString (from.getChildFile ("loose.txt").getFullPathName());
    const auto before = readAll (from);
    const auto recordFile = testing_support::makeTempFolder ("record").getChildFile ("Content Move.xml");
    testing_support::MoveHold hold (2);

    auto options = makeOptions (to, files);
    options->recordFile = recordFile;
    Outcome outcome;
    auto executor = context.run (std::make_shared<MoveKits::Task> (context, options, [&outcome] (const async::ErrorResult& e)
    {
        outcome.error = e;
        outcome.done = true;
    }));
    ASSERT_TRUE (hold.waitUntilHolding());
    // The record exists while the task is held before its third unit, so it was written before or
    // during copying.
    ASSERT_TRUE (recordFile.existsAsFile());
    ASSERT_TRUE (to.getChildFile (".a.kit.moving").existsAsFile());

    ContentMoveRecord other;
    other.id = "another move";
    other.origin = from;
    other.destination = to;
    // Overwrites the task's record with one whose id belongs to another move, naming the same
    // folders.
    ASSERT_TRUE (other.write (recordFile));
    ASSERT_TRUE (to.getChildFile (".a.kit.moving").deleteFile());
    // Replaces the task's own hidden copy with a different file under the same name.
    file (to, ".a.kit.moving", "another move's copy");

    executor.reset();
    hold.release();
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return outcome.done; }, 10000));
    EXPECT_TRUE (async::isCancelled (outcome.error.code));

    EXPECT_EQ (readAll (from), before);
    // The other move's copy survives under that name, and the task's other copies are gone.
    EXPECT_EQ (readAll (to), (std::map<juce::String, juce::String> { { ".a.kit.moving", "another move's copy" } }));
    const auto found = ContentMoveRecord::read (recordFile);
    ASSERT_EQ (found.kind, ContentMoveRecord::Found::Kind::valid) << found.problem;
    // The record still reads as valid and keeps the other move's id.
    EXPECT_EQ (found.record->id, "another move");
}

TEST_F (MoveKitsTask, MovingIntoTheFolderItAlreadyLiesInLosesNothing)
{
    const auto a = file (from, "a.kit", "A");
    const auto b = file (from, "b.meta", "B");
    const juce::StringArray files { a.getFullPathName(), b.getFullPathName() };

    // Destination and origin are the same folder. The move succeeds and both files keep their
    // text.
    const auto direct = move (from, files);
    EXPECT_FALSE (direct.error.code) << direct.error.message;
    EXPECT_EQ (a.loadFileAsString(), "A");
    EXPECT_EQ (b.loadFileAsString(), "B");

    const auto link = to.getChildFile ("link");
    // A link inside "to" points at "from", so the same folder is reached by a path that differs
    // from the sources' paths.
    ASSERT_EQ (symlink (from.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    const auto throughLink = move (link, files);
    EXPECT_FALSE (throughLink.error.code) << throughLink.error.message;
    EXPECT_EQ (a.loadFileAsString(), "A");
    EXPECT_EQ (b.loadFileAsString(), "B");
    // Exactly two entries remain, so no hidden copy was left behind in the folder.
    EXPECT_EQ (from.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
}

// Two metadata files declaring one id make the libraries list that set twice. Each file moves
// once, and the record the move keeps is, at every step, one a settling would act on.
TEST_F (MoveKitsTask, AListingThatNamesAFileTwiceMovesItOnceAndKeepsARecordASettlingAccepts)
{
    const auto content = writeContent();
    // The list holds 7 names but only 4 distinct files. Grouping them gives 2 units, {a.kit,
    // a.meta} and {b.kit, b.meta}, hence progress (1, 2) then (2, 2).
    const juce::StringArray files { content[0], content[1], content[0], content[1], content[2], content[3], content[0] };
    // The mood and loose files are deleted from disk so that the "before" snapshot holds only what
    // the list names.
    for (int i = 4; i < content.size(); ++i)
        juce::File (content[i]).deleteFile();
    const auto before = readAll (from);

    auto options = makeOptions (to, files);
    options->recordFile = testing_support::makeTempFolder ("record").getChildFile ("Content Move.xml");
    std::vector<juce::String> problems;
    // After each reported step, the hook reads the record from disk and collects a problem
    // whenever the record is not valid.
    MoveKits::Task::setStepHookForTesting ([&] (MoveKits::Task::Step step, int)
    {
        const auto found = ContentMoveRecord::read (options->recordFile);
        if (found.kind != ContentMoveRecord::Found::Kind::valid)
            problems.push_back (juce::String ((int) step) + ": " + found.problem);
    });
    const auto outcome = run (options);
    MoveKits::Task::setStepHookForTesting ({});

    EXPECT_FALSE (outcome.error.code) << outcome.error.message;
    // gtest builds the message only when the check fails, so front() is called only when problems
    // is not empty.
    EXPECT_TRUE (problems.empty()) << problems.front();
    EXPECT_EQ (options->unitCount, 2);
    EXPECT_EQ (progress, (std::vector<std::pair<int, int>> { { 1, 2 }, { 2, 2 } }));
    EXPECT_EQ (readAll (to), before);
    EXPECT_TRUE (readAll (from).empty());
    // The record is gone once the move has completed.
    EXPECT_FALSE (options->recordFile.exists());
}

// A listing whose record a settling would set aside (a file that is no set's or mood's, a file
// from another folder) is refused before anything is copied, recorded or switched, and the
// refusal names the file.
TEST_F (MoveKitsTask, AListingARecordCannotHoldIsRefusedBeforeAnythingChanges)
{
    const auto elsewhere = testing_support::makeTempFolder ("elsewhere");
    const struct
    {
        const char* name;
        juce::File odd;
    } cases[] = {
        { "no content file", from.getChildFile ("notes.txt") },
        { "a file of another folder", elsewhere.getChildFile ("c.kit") },
    };
    // In both cases the error is DiskWriteFailed, and its message equals the refused text, which
    // names the odd file. Nothing is copied, recorded, saved or reported as progress.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        progress.clear();
        auto files = writeContent();
        // loose.txt is taken out of both the list and the disk, so the case's file is the only one
        // a record could not hold.
        files.removeString (from.getChildFile ("loose.txt").getFullPathName());
        from.getChildFile ("loose.txt").deleteFile();
        c.odd.replaceWithText ("odd");
        files.add (c.odd.getFullPathName());
        const auto before = readAll (from);
        // The other folder is snapshotted too, because its file is part of the refused list.
        const auto beforeElsewhere = readAll (elsewhere);

        auto options = makeOptions (to, files);
        options->origin = from;
        options->recordFile = testing_support::makeTempFolder ("record").getChildFile ("Content Move.xml");
        int saved = 0;
        options->saveLocation = [&saved] (const juce::File&) { ++saved; return true; };
        const auto outcome = run (options);

        EXPECT_EQ (outcome.error.code, make_error_code (TaskErrorCode::DiskWriteFailed));
        EXPECT_TRUE (options->refused.contains (c.odd.getFullPathName())) << options->refused;
        EXPECT_EQ (juce::String (outcome.error.message), options->refused);
        EXPECT_FALSE (options->switched);
        EXPECT_EQ (saved, 0);
        EXPECT_TRUE (progress.empty());
        EXPECT_FALSE (options->recordFile.exists());
        EXPECT_EQ (readAll (from), before);
        EXPECT_EQ (readAll (elsewhere), beforeElsewhere);
        EXPECT_TRUE (readAll (to).empty());
        // Removed so the next case starts with only its own odd file.
        c.odd.deleteFile();
    }
}

// Nothing can be made in the destination: refused before anything changes, with or without
// content to move (an empty library would otherwise switch to it and every later download
// fail). Tests run as root, whom permission bits do not stop: an immutable folder does.
TEST_F (MoveKitsTask, ADestinationNothingCanBeWrittenToIsRefusedBeforeAnythingChanges)
{
    // A plain file used as a destination, which gives the ENOTDIR case.
    const auto aFile = testing_support::makeTempFolder ("file").getChildFile ("not-a-folder");
    aFile.replaceWithText ("x");
    const struct
    {
        const char* name;
        juce::File destination;
        bool immutable;
        int error;
    } cases[] = {
        { "an immutable folder", to, true, EPERM },
        { "a file", aFile, false, ENOTDIR },
        { "a folder that is not there", to.getChildFile ("gone"), false, ENOENT },
    };
    // Each case pairs a destination with the errno whose strerror text must appear in both the
    // error message and the refused text.
    for (const auto& c : cases)
    {
        // Each case runs both with an empty list and with content, since an empty move would
        // otherwise switch without writing anything.
        for (const auto withContent : { false, true })
        {
            SCOPED_TRACE (juce::String (c.name) + (withContent ? ", with content" : ", empty"));
            progress.clear();
            from.deleteRecursively();
            from.createDirectory();
            const auto files = withContent ? writeContent() : juce::StringArray();
            const auto before = readAll (from);

            std::unique_ptr<testing_support::ImmutableFlag> flag;
            if (c.immutable)
            {
                flag = std::make_unique<testing_support::ImmutableFlag> (c.destination);
                // If the flag cannot be set, the case is skipped with a note giving the reason.
                if (! flag->isSet())
                {
                    std::cout << "[ note ] no immutable flag here (" << flag->whyNot() << "): " << c.name << " left out\n";
                    continue;
                }
            }

            auto options = makeOptions (c.destination, files);
            options->origin = from;
            options->recordFile = testing_support::makeTempFolder ("record").getChildFile ("Content Move.xml");
            int saved = 0;
            options->saveLocation = [&saved] (const juce::File&) { ++saved; return true; };
            const auto outcome = run (options);
            // The flag is dropped right after the run, before the checks read the folder.
            flag.reset();

            // The expected text is built from strerror of the case's errno: "<path>: <reason>" for
            // the error message and "nothing can be written to <path> (<reason>)" for refused.
            const auto reason = juce::String (std::strerror (c.error));
            EXPECT_EQ (outcome.error.code, make_error_code (TaskErrorCode::NoWriteAccess));
            EXPECT_EQ (juce::String (outcome.error.message), c.destination.getFullPathName() + ": " + reason);
            EXPECT_EQ (options->refused, "nothing can be written to " + c.destination.getFullPathName() + " (" + reason + ")");
            EXPECT_FALSE (options->switched);
            EXPECT_EQ (saved, 0);
            EXPECT_TRUE (progress.empty());
            EXPECT_FALSE (options->recordFile.exists());
            EXPECT_EQ (readAll (from), before);
            // Only a destination that is a folder is checked for leftovers. It must be empty, so
            // no probe written to test access remains.
            if (c.destination.isDirectory())
                EXPECT_TRUE (readAll (c.destination).empty()) << "no probe left behind";
        }
    }
}
