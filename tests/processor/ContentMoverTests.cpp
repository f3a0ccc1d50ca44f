#include "foundation/Logger.h"
#include "foundation/Preferences.h"
#include "foundation/SharedConstants.h"
#include "online/ContentMoveLock.h"
#include "online/ContentMoveRecord.h"
#include "online/MoveKitsTask.h"
#include "processor/AudioPluginAudioProcessor.h"
#include "support/ContentBuilder.h"
#include "support/ContentService.h"
#include "support/ImmutableFlag.h"
#include "support/KitDownloadOutcome.h"
#include "support/SavedContent.h"
#include "support/MoveHold.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <cstring>
#include <iostream>
#include <map>

namespace
{
using testing_support::Files;
using testing_support::hiddenFiles;
using testing_support::saveLocation;
using testing_support::savedLocation;

// Hidden files (staged copies) too.
Files readFiles (const juce::File& folder)
{
    return testing_support::readFiles (folder, true);
}

struct LogRecorder : Logger::Listener
{
    std::vector<Logger::ErrorMessage> entries;
    void onErrorMessage (const Logger::ErrorMessage& m) override { entries.push_back (m); }
    bool has (const std::string& message) const
    {
        return std::any_of (entries.begin(), entries.end(), [&] (const auto& e) { return e.message == message; });
    }
};

juce::String downloadKit (AudioPluginAudioProcessor& processor, const juce::String& kitId)
{
    auto* downloads = static_cast<KitDownloadSubsystem*> (processor.subsystems.at (SubsystemId::KitDownload).get());
    testing_support::KitDownloadOutcome waiter;
    waiter.kitId = kitId;
    downloads->addListener (&waiter);
    downloads->downloadKit (kitId);
    testing_support::pumpUntil ([&waiter] { return waiter.result.isNotEmpty(); }, 30000);
    downloads->removeListener (&waiter);
    return waiter.result;
}

// The instance's libraries: their folder, then "kit <id>" and "mood <id>", as a child lists them.
juce::StringArray listing (AudioPluginAudioProcessor& processor)
{
    juce::StringArray lines;
    lines.add (processor.getSampleKitManager().getKitsDirectory().getFullPathName());
    lines.add (processor.getMoodKitManager().getMoodsDirectory().getFullPathName());
    juce::StringArray content;
    for (const auto& kit : processor.getSampleKitManager().getScannedKits())
        content.add ("kit " + juce::String (kit.id));
    for (const auto& mood : processor.getMoodKitManager().getScannedMoodKits())
        content.add ("mood " + juce::String (mood.id));
    content.sort (false);
    lines.addArray (content);
    return lines;
}

juce::String expectedListing (const juce::File& folder, const juce::StringArray& content)
{
    juce::StringArray lines { folder.getFullPathName(), folder.getFullPathName() };
    auto sorted = content;
    sorted.sort (false);
    lines.addArray (sorted);
    return lines.joinIntoString ("|");
}

// A second process beside this one: an instance of the plug-in that runs the commands it is
// given, one at a time (tests/support/child/ContentMoveChild.cpp).
class OtherProcess
{
public:
    OtherProcess()
    {
        EXPECT_TRUE (child.start (juce::StringArray { TESSIVANE_MOVE_CHILD, "serve", folder.getFullPathName() }, 0));
    }

    ~OtherProcess()
    {
        if (child.isRunning())
        {
            send ("quit");
            if (! child.waitForProcessToFinish (testing_support::waitLimit (20000)))
                child.kill();
        }
    }

    // Hands the command over and returns at once; answer() waits for what it said.
    int send (const juce::String& command)
    {
        const auto n = ++sent;
        const auto file = folder.getChildFile ("command-" + juce::String (n));
        const auto temporary = folder.getChildFile (".command.new");
        EXPECT_TRUE (temporary.replaceWithText (command) && temporary.moveFileTo (file));
        return n;
    }

    juce::StringArray answer (int n, int timeoutMs = 60000)
    {
        const auto file = folder.getChildFile ("answer-" + juce::String (n));
        if (! testing_support::pumpUntil ([&] { return file.existsAsFile() || ! child.isRunning(); }, timeoutMs) || ! file.existsAsFile())
        {
            ADD_FAILURE() << "no answer to command " << n;
            return {};
        }
        juce::StringArray lines;
        lines.addLines (file.loadFileAsString());
        return lines;
    }

    juce::StringArray ask (const juce::String& command) { return answer (send (command)); }

    // An answer's listing in the form expectedListing() gives.
    static juce::String listingOf (juce::StringArray answer, int skip)
    {
        answer.removeRange (0, skip);
        juce::StringArray content (answer.begin() + 2, std::max (0, answer.size() - 2));
        content.sort (false);
        juce::StringArray lines { answer[0], answer[1] };
        lines.addArray (content);
        return lines.joinIntoString ("|");
    }

private:
    juce::File folder = testing_support::makeTempFolder ("other-process");
    juce::ChildProcess child;
    int sent = 0;
};

class ContentMoverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const auto* id : { "kit-a", "kit-b" })
            content_builder::KitBuilder (id, id).write (origin);
        content_builder::MoodBuilder ("mood-a", "Mood A").write (origin);
        content = readFiles (origin);
        ASSERT_TRUE (saveLocation (origin));
    }

    void TearDown() override
    {
        processor.reset();
        ContentMover::setWatchIntervalForTesting (1000);
        testing_support::pumpMessages (20);
    }

    // Moves the content from this process and waits for the end.
    ContentMover::Outcome moveHere (const juce::File& destination)
    {
        struct Finish : ContentMover::Listener
        {
            std::optional<ContentMover::Outcome> outcome;
            void contentMoveProgress (int, int) override {}
            void contentMoveFinished (const ContentMover::Outcome& o) override { outcome = o; }
        } finish;
        auto& mover = processor->getContentMover();
        mover.addListener (&finish);
        const auto started = mover.start (destination.getFullPathName(), processor->shareSampleKitManager(),
                                          processor->shareMoodKitManager(), processor->shareLogger());
        EXPECT_EQ (started, ContentMover::StartResult::started);
        EXPECT_TRUE (started != ContentMover::StartResult::started
                     || testing_support::pumpUntil ([&] { return finish.outcome.has_value(); }, 30000));
        mover.removeListener (&finish);
        testing_support::pumpMessages (50);
        return finish.outcome.value_or (ContentMover::Outcome {});
    }

    // Runs a move in another process and kills it once the move reaches the step.
    void moveElsewhereAndKillAt (const juce::File& destination, const juce::String& step, int unit)
    {
        const auto marker = testing_support::makeTempFolder ("marker").getChildFile ("reached");
        juce::ChildProcess child;
        ASSERT_TRUE (child.start (juce::StringArray { TESSIVANE_MOVE_CHILD, "move", destination.getFullPathName(), step,
                                                      juce::String (unit), marker.getFullPathName() },
                                  0));
        ASSERT_TRUE (testing_support::pumpUntil ([&] { return marker.existsAsFile() || ! child.isRunning(); }, 60000));
        ASSERT_TRUE (marker.existsAsFile()) << "the move ended before " << step;
        ASSERT_TRUE (child.kill());
        ASSERT_TRUE (child.waitForProcessToFinish (testing_support::waitLimit (10000)));
    }

    bool waitForListing (const juce::File& folder, const juce::StringArray& expected, int timeoutMs = 10000)
    {
        return testing_support::pumpUntil ([&] { return listing (*processor).joinIntoString ("|") == expectedListing (folder, expected); },
                                           timeoutMs);
    }

    const juce::StringArray everySet { "kit kit-a", "kit kit-b", "mood mood-a" };
    juce::File origin = testing_support::makeTempFolder ("downloads");
    juce::File first = testing_support::makeTempFolder ("first");
    juce::File second = testing_support::makeTempFolder ("second");
    Files content;
    std::unique_ptr<AudioPluginAudioProcessor> processor;
};
} // namespace

TEST_F (ContentMoverTest, TwoProcessesMoveWhileTheOtherDownloadsAndBothListEverySet)
{
    auto& service = testing_support::ContentService::shared();
    ASSERT_TRUE (service.isRunning());
    content_builder::KitBuilder ("kit-new", "New").write (service.getContentFolder());
    content_builder::MoodBuilder ("mood-a", "Mood A").write (service.getContentFolder());

    processor = std::make_unique<AudioPluginAudioProcessor>();
    OtherProcess other;
    EXPECT_EQ (OtherProcess::listingOf (other.ask ("list"), 0), expectedListing (origin, everySet));

    // This process moves; the other one's download arrives while the copies are being made.
    {
        testing_support::MoveHold hold (1);
        auto& mover = processor->getContentMover();
        ASSERT_EQ (mover.start (first.getFullPathName(), processor->shareSampleKitManager(), processor->shareMoodKitManager(),
                                processor->shareLogger()),
                   ContentMover::StartResult::started);
        ASSERT_TRUE (hold.waitUntilHolding());
        service.resetRequests();
        const auto download = other.send ("download kit-new");
        ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! service.getRequestsTo ("/sampleinstrument/api/v1/kits/kit-new/download").empty(); }, 30000));
        testing_support::pumpMessages (500);
        EXPECT_FALSE (origin.getChildFile ("kit-new.kit").exists()) << "it waits for the move";
        EXPECT_FALSE (first.getChildFile ("kit-new.kit").exists());

        hold.release();
        ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! mover.isRunning(); }, 30000));
        const auto answer = other.answer (download);
        ASSERT_FALSE (answer.isEmpty());
        EXPECT_EQ (answer[0], "completed");
        // The download went where the settings named by then, and the other process follows.
        // Its libraries may have followed the location before the copies had their names (the
        // settings file changed at the switch), and then list them once its folder watcher has
        // seen them: waited for, not taken from the first answer.
        const auto expected = expectedListing (first, { "kit kit-a", "kit kit-b", "kit kit-new", "mood mood-a" });
        auto listed = OtherProcess::listingOf (answer, 1);
        for (int asked = 0; listed != expected && asked < 100; ++asked)
            listed = OtherProcess::listingOf (other.ask ("list"), 0);
        EXPECT_EQ (listed, expected);
    }
    EXPECT_TRUE (first.getChildFile ("kit-new.kit").existsAsFile());
    EXPECT_TRUE (first.getChildFile ("kit-new.meta").existsAsFile());
    EXPECT_TRUE (readFiles (origin).empty());
    EXPECT_TRUE (waitForListing (first, { "kit kit-a", "kit kit-b", "kit kit-new", "mood mood-a" }))
        << listing (*processor).joinIntoString ("|");

    // The other process moves next: from where the content is now, every set along, and this
    // process follows.
    const auto moved = other.ask ("move " + second.getFullPathName());
    ASSERT_FALSE (moved.isEmpty());
    EXPECT_EQ (moved[0], "moved");
    const juce::StringArray all { "kit kit-a", "kit kit-b", "kit kit-new", "mood mood-a" };
    EXPECT_EQ (OtherProcess::listingOf (moved, 1), expectedListing (second, all));
    EXPECT_TRUE (waitForListing (second, all)) << listing (*processor).joinIntoString ("|");
    EXPECT_EQ (savedLocation(), second.getFullPathName());
    EXPECT_EQ (readFiles (second).size(), 8u);
    EXPECT_TRUE (readFiles (first).empty());
    EXPECT_FALSE (ContentMoveRecord::getDefaultFile().exists());
}

TEST_F (ContentMoverTest, ARecordAKilledProcessLeftIsSettledBeforeTheNextMoveHereAndNothingStaysHidden)
{
    // Killed with two sets' copies hidden; once the location names the new folder but the
    // record still says "copied"; once the record says "switched" with the copies still
    // hidden; and with one set's old files gone. This process does not look by itself: its
    // next move settles the record.
    const struct
    {
        const char* step;
        int unit;
        const char* settled;
    } cases[] = {
        { "unit", 2, "Interrupted move undone" },
        { "switched", -1, "Interrupted move finished" },
        { "recorded", -1, "Interrupted move finished" },
        { "removed", 0, "Interrupted move finished" },
    };
    ContentMover::setWatchIntervalForTesting (0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.step) + " " + juce::String (c.unit));
        for (auto* folder : { &origin, &first, &second })
        {
            folder->deleteRecursively();
            folder->createDirectory();
        }
        SetUp();
        processor = std::make_unique<AudioPluginAudioProcessor>();
        LogRecorder log;
        processor->logger.addListener (&log);
        ASSERT_TRUE (waitForListing (origin, everySet));

        moveElsewhereAndKillAt (first, c.step, c.unit);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE (ContentMoveRecord::getDefaultFile().existsAsFile());

        const auto outcome = moveHere (second);
        EXPECT_TRUE (outcome.moved);
        EXPECT_TRUE (log.has (c.settled));
        EXPECT_EQ (readFiles (second), content);
        EXPECT_TRUE (readFiles (first).empty()) << readFiles (first).size() << " files left, hidden: "
                                                << hiddenFiles (first).joinIntoString (" ");
        EXPECT_TRUE (readFiles (origin).empty());
        EXPECT_FALSE (ContentMoveRecord::getDefaultFile().exists());
        EXPECT_EQ (savedLocation(), second.getFullPathName());
        EXPECT_TRUE (waitForListing (second, everySet)) << listing (*processor).joinIntoString ("|");
        processor->logger.removeListener (&log);
        processor.reset();
    }
}

TEST_F (ContentMoverTest, WhileAnotherProcessMovesNoneStartsHereAndWhatItsKillLeftIsSettledByTheRunningOne)
{
    processor = std::make_unique<AudioPluginAudioProcessor>();
    ASSERT_TRUE (waitForListing (origin, everySet));

    // While the other process moves, this one does not start a move of its own.
    const auto marker = testing_support::makeTempFolder ("marker").getChildFile ("reached");
    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray { TESSIVANE_MOVE_CHILD, "move", first.getFullPathName(), "recorded", "-1",
                                                  marker.getFullPathName() },
                              0));
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return marker.existsAsFile() || ! child.isRunning(); }, 60000));
    ASSERT_TRUE (marker.existsAsFile());
    EXPECT_EQ (processor->getContentMover().start (second.getFullPathName(), processor->shareSampleKitManager(),
                                                   processor->shareMoodKitManager(), processor->shareLogger()),
               ContentMover::StartResult::movingElsewhere);
    // It follows the location the other one saved; the copies arrive only later.
    EXPECT_TRUE (testing_support::pumpUntil ([this] { return processor->getSampleKitManager().getKitsDirectory() == first; }, 10000));

    // Killed with the copies still hidden: this process finishes the move by itself.
    ASSERT_TRUE (child.kill());
    ASSERT_TRUE (child.waitForProcessToFinish (testing_support::waitLimit (10000)));
    EXPECT_TRUE (waitForListing (first, everySet)) << listing (*processor).joinIntoString ("|");
    EXPECT_TRUE (testing_support::pumpUntil ([] { return ! ContentMoveRecord::getDefaultFile().exists(); }, 10000));
    EXPECT_EQ (readFiles (first), content);
    EXPECT_TRUE (readFiles (origin).empty());
    EXPECT_TRUE (readFiles (second).empty());
    EXPECT_EQ (savedLocation(), first.getFullPathName());
}

TEST_F (ContentMoverTest, ADamagedRecordIsSetAsideAndNothingIsDoneOnItsWord)
{
    // Each record would, if trusted, delete, replace or move files (the move settled forward,
    // as its state says). Beside the two folders lies a third with files of the same names.
    auto outside = testing_support::makeTempFolder ("outside");
    const auto o = [this] (const char* name) { return origin.getChildFile (name).getFullPathName(); };
    const auto d = [this] (const char* name) { return first.getChildFile (name).getFullPathName(); };
    const auto x = [&outside] (const char* name) { return outside.getChildFile (name).getFullPathName(); };
    const auto entry = [] (const juce::String& source, const juce::String& staged, const juce::String& target)
    {
        return "<File source=\"" + source + "\" staged=\"" + staged + "\" target=\"" + target + "\" existed=\"0\"/>";
    };
    const auto record = [this] (const juce::String& files, const char* state = "switched")
    {
        return "<?xml version=\"1.0\"?>\n<ContentMove version=\"1\" id=\"a-move\" state=\"" + juce::String (state) + "\" origin=\""
               + origin.getFullPathName() + "\" destination=\"" + first.getFullPathName() + "\"><Unit>" + files + "</Unit></ContentMove>";
    };
    const auto sameSize = [] (const juce::String& path, char fill)
    {
        juce::File (path).replaceWithData (juce::String::repeatedString (juce::String::charToString (fill), 64).toRawUTF8(), 64);
    };

    struct Case
    {
        const char* name;
        juce::String text;
        std::function<void()> arrange;
        bool locationElsewhere = false;
    };
    const std::vector<Case> cases = {
        { "a source outside the origin", record (entry (x ("kit-x.kit"), d (".kit-x.kit.moving"), d ("kit-x.kit"))),
          [&] { sameSize (x ("kit-x.kit"), 'o'); sameSize (d ("kit-x.kit"), 'd'); } },
        { "a source reached through ..",
          record (entry (origin.getFullPathName() + "/../" + outside.getFileName() + "/kit-x.kit", d (".kit-x.kit.moving"), d ("kit-x.kit"))),
          [&] { sameSize (x ("kit-x.kit"), 'o'); sameSize (d ("kit-x.kit"), 'd'); } },
        { "a target outside the destination", record (entry (o ("kit-a.kit"), x (".kit-a.kit.moving"), x ("kit-a.kit"))),
          [&] { sameSize (x (".kit-a.kit.moving"), 's'); sameSize (x ("kit-a.kit"), 'x'); } },
        { "a target of another name", record (entry (o ("kit-a.kit"), d (".kit-a.kit.moving"), d ("precious.kit"))),
          [&] { sameSize (d (".kit-a.kit.moving"), 's'); sameSize (d ("precious.kit"), 'p'); } },
        { "a file that is no content of ours", record (entry (o ("notes.txt"), d (".notes.txt.moving"), d ("notes.txt"))),
          [&] { sameSize (o ("notes.txt"), 'n'); sameSize (d ("notes.txt"), 'm'); } },
        { "a staged copy of another file", record (entry (o ("kit-a.kit"), d (".kit-b.kit.moving"), d ("kit-a.kit"))),
          [&] { sameSize (d (".kit-b.kit.moving"), 's'); } },
        { "a truncated file", record (entry (o ("kit-a.kit"), d (".kit-a.kit.moving"), d ("kit-a.kit"))).dropLastCharacters (40),
          [&] { sameSize (d (".kit-a.kit.moving"), 's'); } },
        { "a location that names neither folder", record (entry (o ("kit-a.kit"), d (".kit-a.kit.moving"), d ("kit-a.kit"))),
          [&] { origin.getChildFile ("kit-a.kit").copyFileTo (d (".kit-a.kit.moving")); }, true },
    };

    const auto recordFile = ContentMoveRecord::getDefaultFile();
    const auto aside = recordFile.getSiblingFile ("Content Move (damaged).xml");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (auto* folder : { &origin, &first, &outside })
        {
            folder->deleteRecursively();
            folder->createDirectory();
        }
        SetUp();
        c.arrange();
        const auto location = c.locationElsewhere ? outside : first;
        ASSERT_TRUE (saveLocation (location));
        aside.deleteFile();
        ASSERT_TRUE (recordFile.replaceWithText (c.text, false, false, "\n"));
        const Files before[] = { readFiles (origin), readFiles (first), readFiles (outside) };

        // The next process to start would settle it.
        processor = std::make_unique<AudioPluginAudioProcessor>();
        LogRecorder log;
        processor->logger.addListener (&log);
        ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! log.entries.empty(); }, 5000));

        EXPECT_EQ (readFiles (origin), before[0]);
        EXPECT_EQ (readFiles (first), before[1]);
        EXPECT_EQ (readFiles (outside), before[2]);
        EXPECT_EQ (savedLocation(), location.getFullPathName());
        EXPECT_FALSE (recordFile.exists());
        EXPECT_EQ (aside.loadFileAsString(), c.text) << "set aside whole, to be looked at";
        ASSERT_EQ (log.entries.size(), 1u);
        EXPECT_EQ (log.entries[0].message, "Damaged move record set aside");
        EXPECT_EQ (log.entries[0].severity, "Error");
        EXPECT_TRUE (juce::String (log.entries[0].content).contains (recordFile.getFullPathName())) << log.entries[0].content;
        processor->logger.removeListener (&log);
        processor.reset();
    }
    aside.deleteFile();
}

// The previous build's record has no id. Left by a kill after the switch, with the copies still
// hidden, it is settled forward at the next start like a record of this build's.
TEST_F (ContentMoverTest, ARecordThePreviousBuildLeftIsSettledToo)
{
    juce::String units;
    for (const auto* id : { "kit-a", "kit-b" })
        units << "<Unit>"
              << "<File source=\"" << origin.getChildFile (juce::String (id) + ".kit").getFullPathName() << "\" staged=\""
              << first.getChildFile ("." + juce::String (id) + ".kit.moving").getFullPathName() << "\" target=\""
              << first.getChildFile (juce::String (id) + ".kit").getFullPathName() << "\" existed=\"0\"/>"
              << "<File source=\"" << origin.getChildFile (juce::String (id) + ".meta").getFullPathName() << "\" staged=\""
              << first.getChildFile ("." + juce::String (id) + ".meta.moving").getFullPathName() << "\" target=\""
              << first.getChildFile (juce::String (id) + ".meta").getFullPathName() << "\" existed=\"0\"/>"
              << "</Unit>";
    for (const auto* name : { "kit-a.kit", "kit-a.meta", "kit-b.kit", "kit-b.meta" })
        ASSERT_TRUE (origin.getChildFile (name).copyFileTo (first.getChildFile ("." + juce::String (name) + ".moving")));
    ASSERT_TRUE (ContentMoveRecord::getDefaultFile().replaceWithText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ContentMove version=\"1\" state=\"switched\" origin=\""
        + origin.getFullPathName() + "\" destination=\"" + first.getFullPathName() + "\">" + units + "</ContentMove>\n"));
    ASSERT_TRUE (saveLocation (first));

    processor = std::make_unique<AudioPluginAudioProcessor>();
    EXPECT_TRUE (waitForListing (first, { "kit kit-a", "kit kit-b" })) << listing (*processor).joinIntoString ("|");
    EXPECT_FALSE (ContentMoveRecord::getDefaultFile().exists());
    EXPECT_TRUE (hiddenFiles (first).isEmpty()) << hiddenFiles (first).joinIntoString (" ");
    for (const auto* name : { "kit-a.kit", "kit-a.meta", "kit-b.kit", "kit-b.meta" })
    {
        EXPECT_EQ (readFiles (first)[name], content[name]) << name;
        EXPECT_FALSE (origin.getChildFile (name).exists()) << name;
    }
    EXPECT_EQ (savedLocation(), first.getFullPathName());
}

TEST_F (ContentMoverTest, AnInstanceMadeWhileTheCopiesAreStillHiddenListsThemOnceInPlace)
{
    processor = std::make_unique<AudioPluginAudioProcessor>();
    ASSERT_TRUE (waitForListing (origin, everySet));

    // The move waits once the location names the new folder and the record says so, and
    // again once the copies have their names, before any old file goes.
    std::atomic<int> heldAt { -1 };
    std::atomic<bool> go { false };
    MoveKits::Task::setStepHookForTesting ([&] (MoveKits::Task::Step step, int)
    {
        if (step != MoveKits::Task::Step::recorded && step != MoveKits::Task::Step::placed)
            return;
        heldAt = (int) step;
        while (! go.exchange (false))
            juce::Thread::sleep (2);
    });
    auto& mover = processor->getContentMover();
    ASSERT_EQ (mover.start (first.getFullPathName(), processor->shareSampleKitManager(), processor->shareMoodKitManager(),
                            processor->shareLogger()),
               ContentMover::StartResult::started);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return heldAt.load() == (int) MoveKits::Task::Step::recorded; }, 10000));

    auto late = std::make_unique<AudioPluginAudioProcessor>();
    EXPECT_EQ (late->getSampleKitManager().getKitsDirectory(), first);
    EXPECT_TRUE (late->getSampleKitManager().getScannedKits().empty()) << "nothing has its name there yet";

    // In place: both instances list every set as the move goes on (not only once a folder
    // watcher's scan comes round).
    go = true;
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return heldAt.load() == (int) MoveKits::Task::Step::placed; }, 10000));
    EXPECT_EQ (listing (*late).joinIntoString ("|"), expectedListing (first, everySet));
    EXPECT_EQ (listing (*processor).joinIntoString ("|"), expectedListing (first, everySet));
    EXPECT_TRUE (mover.isRunning());

    go = true;
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! mover.isRunning(); }, 10000));
    MoveKits::Task::setStepHookForTesting ({});
    EXPECT_EQ (listing (*late).joinIntoString ("|"), expectedListing (first, everySet));
    late.reset();
}

TEST_F (ContentMoverTest, AMoveThatOutlastsItsMoverKeepsTheMoveLockUntilItHasEnded)
{
    // The move is stuck in one unit (a slow disk) past the mover's bounded wait at its end.
    testing_support::MoveHold hold (1);
    processor = std::make_unique<AudioPluginAudioProcessor>();
    ASSERT_EQ (processor->getContentMover().start (first.getFullPathName(), processor->shareSampleKitManager(),
                                                   processor->shareMoodKitManager(), processor->shareLogger()),
               ContentMover::StartResult::started);
    ASSERT_TRUE (hold.waitUntilHolding());
    processor.reset(); // the last instance: the mover goes, and lets the move's thread go

    // Nothing else moves or settles while that move can still work on its files.
    ContentMoveLock probe (ContentMoveLock::getDefaultFile());
    EXPECT_FALSE (probe.tryEnterMove());
    processor = std::make_unique<AudioPluginAudioProcessor>();
    EXPECT_EQ (processor->getContentMover().start (second.getFullPathName(), processor->shareSampleKitManager(),
                                                   processor->shareMoodKitManager(), processor->shareLogger()),
               ContentMover::StartResult::movingElsewhere);

    // Once it has ended (cancelled, its copies gone), the lock is free and nothing was lost.
    hold.release();
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return (bool) probe.tryEnterMove(); }, 10000));
    probe.exit();
    EXPECT_EQ (readFiles (origin), content);
    EXPECT_TRUE (readFiles (first).empty());
    EXPECT_FALSE (ContentMoveRecord::getDefaultFile().exists());
    EXPECT_EQ (savedLocation(), origin.getFullPathName());
}

// A lock file that cannot be used is no other window's move. A move says so at once with the
// file and the system's reason; a download fails rather than waits; both are logged with the
// file and the reason; nothing changes. Once the fault is gone, both go ahead.
TEST_F (ContentMoverTest, ALockFileThatCannotBeUsedIsNamedADownloadFailsAtOnceAndNothingIsLost)
{
    auto& service = testing_support::ContentService::shared();
    ASSERT_TRUE (service.isRunning());
    content_builder::KitBuilder ("kit-new", "New").write (service.getContentFolder());
    content_builder::MoodBuilder ("mood-a", "Mood A").write (service.getContentFolder());

    const auto lockFile = ContentMoveLock::getDefaultFile();
    struct Case
    {
        const char* name;
        bool immutable;
        int error;
    };
    for (const auto& c : { Case { "a folder in its place", false, EISDIR }, Case { "an immutable file", true, EPERM } })
    {
        SCOPED_TRACE (c.name);
        for (auto* folder : { &origin, &first })
        {
            folder->deleteRecursively();
            folder->createDirectory();
        }
        SetUp();
        lockFile.deleteRecursively();
        std::unique_ptr<testing_support::ImmutableFlag> flag;
        if (c.immutable)
        {
            ASSERT_TRUE (lockFile.create());
            flag = std::make_unique<testing_support::ImmutableFlag> (lockFile);
            if (! flag->isSet())
            {
                std::cout << "[ note ] no immutable flag here (" << flag->whyNot() << "): " << c.name << " left out\n";
                continue;
            }
        }
        else
        {
            ASSERT_TRUE (lockFile.createDirectory());
        }

        processor = std::make_unique<AudioPluginAudioProcessor>();
        LogRecorder log;
        processor->logger.addListener (&log);
        ASSERT_TRUE (waitForListing (origin, everySet));
        const auto problem = "cannot open " + lockFile.getFullPathName() + ": " + juce::String (std::strerror (c.error));

        auto& mover = processor->getContentMover();
        EXPECT_EQ (mover.start (first.getFullPathName(), processor->shareSampleKitManager(), processor->shareMoodKitManager(),
                                processor->shareLogger()),
                   ContentMover::StartResult::lockUnavailable);
        EXPECT_EQ (mover.getStartProblem(), problem);
        EXPECT_FALSE (mover.isRunning());

        EXPECT_EQ (downloadKit (*processor, "kit-new"), "failed No write access");

        testing_support::pumpMessages (50);
        const auto logged = [&] (const char* context)
        {
            return std::any_of (log.entries.begin(), log.entries.end(), [&] (const auto& e)
            {
                return e.context == context && juce::String (e.content) == problem;
            });
        };
        EXPECT_TRUE (logged ("ContentMover::start"));
        EXPECT_TRUE (logged ("KitDownloadSubsystem::downloadKitInternal"));

        EXPECT_EQ (readFiles (origin), content);
        EXPECT_TRUE (readFiles (first).empty());
        EXPECT_EQ (savedLocation(), origin.getFullPathName());
        EXPECT_FALSE (ContentMoveRecord::getDefaultFile().exists());
        EXPECT_TRUE (waitForListing (origin, everySet));

        flag.reset();
        ASSERT_TRUE (lockFile.deleteRecursively());
        EXPECT_EQ (downloadKit (*processor, "kit-new"), "completed");
        const auto outcome = moveHere (first);
        EXPECT_TRUE (outcome.moved);
        EXPECT_TRUE (waitForListing (first, { "kit kit-a", "kit kit-b", "kit kit-new", "mood mood-a" }))
            << listing (*processor).joinIntoString ("|");
        processor->logger.removeListener (&log);
        processor.reset();
    }
}

// Two metadata files declare one set (a user's copy of its ".meta"): the libraries list it
// twice. The move takes each file once and leaves neither a record nor a hidden copy; the new
// folder lists every set, and the user's copy stays where it was.
TEST_F (ContentMoverTest, ALibraryThatListsASetTwiceMovesEachFileOnce)
{
    const auto copy = origin.getChildFile ("kit-a copy.meta");
    ASSERT_TRUE (origin.getChildFile ("kit-a.meta").copyFileTo (copy));
    processor = std::make_unique<AudioPluginAudioProcessor>();
    LogRecorder log;
    processor->logger.addListener (&log);
    ASSERT_TRUE (waitForListing (origin, { "kit kit-a", "kit kit-a", "kit kit-b", "mood mood-a" }))
        << listing (*processor).joinIntoString ("|");

    const auto outcome = moveHere (first);
    EXPECT_TRUE (outcome.moved) << outcome.refused;
    EXPECT_EQ (outcome.totalUnits, 3);
    EXPECT_EQ (readFiles (first), content);
    EXPECT_EQ (readFiles (origin).size(), 1u);
    EXPECT_TRUE (copy.existsAsFile());
    EXPECT_TRUE (hiddenFiles (first).isEmpty()) << hiddenFiles (first).joinIntoString (" ");
    EXPECT_FALSE (ContentMoveRecord::getDefaultFile().exists());
    EXPECT_FALSE (ContentMoveRecord::getDefaultFile().getSiblingFile ("Content Move (damaged).xml").exists());
    EXPECT_EQ (savedLocation(), first.getFullPathName());
    EXPECT_TRUE (waitForListing (first, everySet)) << listing (*processor).joinIntoString ("|");
    EXPECT_TRUE (log.entries.empty()) << log.entries.front().message << ": " << log.entries.front().content;
    processor->logger.removeListener (&log);
}

// This process holds a location of its own, unsaved, and another writer has saved a newer one
// since: the save before the move drops the stale value and writes the file all the same, so
// the move goes ahead and ends at its destination.
TEST_F (ContentMoverTest, AStaleLocationThisProcessHeldDoesNotStopAMove)
{
    processor = std::make_unique<AudioPluginAudioProcessor>();
    ASSERT_TRUE (waitForListing (origin, everySet)) << listing (*processor).joinIntoString ("|");
    auto* settings = Preferences::getInstance()->getUserSettings();
    ASSERT_NE (settings, nullptr);
    settings->setValue (SettingsKeys::downloadLocation, second.getFullPathName());
    // The same folder, written another way: a value other than the one this process read.
    juce::PropertiesFile other (Preferences::getUserSettingsFile(), Preferences::makeStorageOptions());
    other.setValue (SettingsKeys::downloadLocation, origin.getFullPathName() + "/");
    ASSERT_TRUE (other.save());

    const auto outcome = moveHere (first);
    EXPECT_TRUE (outcome.moved) << outcome.refused;
    EXPECT_EQ (readFiles (first), content);
    EXPECT_EQ (savedLocation(), first.getFullPathName());
    EXPECT_TRUE (waitForListing (first, everySet)) << listing (*processor).joinIntoString ("|");
}
