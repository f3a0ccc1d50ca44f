/*
 * Tests the kit download subsystem end to end against the shared content service. The cases cover
 * a set whose mood is missing, sets that share one mood download, failures and stops with their
 * notifications and log entries, stale completions, tasks that outlive their processor, downloads
 * running while another instance moves the content, and kit-state lists. SetUp writes moods and
 * sets to the service's content folder and points the download location at a fresh temporary
 * folder. makeProcessor builds the processor afterwards and attaches the recorder, the log and an
 * alert capture. RestrictedBlocker tasks hold queued steps back until `release` is set. TearDown
 * sets it first and clears every static test hook.
 */
#include "foundation/Logger.h"
#include "foundation/Preferences.h"
#include "foundation/ServiceEnvironment.h"
#include "foundation/SharedConstants.h"
#include "foundation/Task.h"
#include "online/DownloadFileWriter.h"
#include "online/KitDownloadSubsystem.h"
#include "online/MoveKitsTask.h"
#include "online/UpdateKitsTask.h"
#include "processor/AudioPluginAudioProcessor.h"
#include "support/ContentBuilder.h"
#include "support/ContentService.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <atomic>
#include <string>
#include <vector>

namespace
{
// Prefix of every API path the service is asked for; requestsTo compares full paths against it.
const juce::String api = "/sampleinstrument/api/v1";

// Every notification as one line, in delivery order; progress is counted apart.
struct Recorder : KitDownloadSubsystem::Listener
{
    std::vector<std::string> events;
    std::vector<std::string> states;
    int progressEvents = 0;

    void add (const char* what, const juce::String& id, const juce::String& extra = {})
    {
        // One line per notification, for example "kitFailed road-kit Not enough space on disk",
        // with the extra text only when it is non-empty.
        events.push_back (std::string (what) + " " + id.toStdString() + (extra.isEmpty() ? "" : " " + extra.toStdString()));
    }

    void kitDownloadStarted (const juce::String& k) override { add ("kitStarted", k); }
    void kitDownloadProgress (const juce::String&, long long, long long) override { ++progressEvents; }
    void kitDownloadStopped (const juce::String& k) override { add ("kitStopped", k); }
    void kitDownloadCompleted (const juce::String& k) override { add ("kitCompleted", k); }
    void kitDownloadFailed (const juce::String& k, const juce::String& m) override { add ("kitFailed", k, m); }
    void moodDownloadStarted (const juce::String& m) override { add ("moodStarted", m); }
    void moodDownloadStopped (const juce::String& m) override { add ("moodStopped", m); }
    void moodDownloadCompleted (const juce::String& m) override { add ("moodCompleted", m); }
    void moodDownloadFailed (const juce::String& m, const juce::String& e) override { add ("moodFailed", m, e); }

    // Each package becomes one comma-joined "kitId:state" line, such as
    // "road-kit:downloaded,road-kit:downloading". Only a "states" marker goes into events, so the
    // order against other notifications is still visible.
    void kitStatesPackaged (juce::Array<juce::var> array) override
    {
        juce::StringArray parts;
        for (const auto& s : array)
            parts.add (s["kitId"].toString() + ":" + s["state"].toString());
        states.push_back (parts.joinIntoString (",").toStdString());
        events.push_back ("states");
    }

    bool has (const std::string& line) const { return std::find (events.begin(), events.end(), line) != events.end(); }

    // The events without the kit-state lines, which rescans of the folder watcher may add.
    std::vector<std::string> withoutStates() const
    {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e != "states")
                out.push_back (e);
        return out;
    }
};

struct LogRecorder : Logger::Listener
{
    std::vector<Logger::ErrorMessage> entries;
    void onErrorMessage (const Logger::ErrorMessage& m) override { entries.push_back (m); }
};

// Holds every restricted place of a task context until released, so work queued behind it
// (kit download steps, a mood's last step) waits exactly as long as a test needs.
class RestrictedBlocker : public async::Task<RestrictedBlocker, void>,
                          public async::Restricted
{
public:
    RestrictedBlocker (async::Context* c, std::shared_ptr<std::atomic<bool>> r, Completion done)
        : async::Task<RestrictedBlocker, void> (c, "Blocker", "Blocker", std::move (done)), release (std::move (r))
    {
    }

    void run() override
    {
        // Polls every 2 ms until the test releases it or the context cancels it, then posts its
        // result so the context can finish the task.
        while (! release->load() && ! cancelled.load())
            juce::Thread::sleep (2);
        postResult();
    }

private:
    std::shared_ptr<std::atomic<bool>> release;
};

class KitDownloadSubsystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (service.isRunning());
        const auto content = service.getContentFolder();
        content_builder::MoodBuilder ("road-mood", "Road").write (content);
        for (const auto* id : { "road-kit", "road-kit-2" })
        {
            content_builder::KitBuilder kit (id, id);
            kit.meta["moodId"] = "road-mood";
            kit.write (content);
        }
        content_builder::KitBuilder broken ("bad-meta", "Broken");
        broken.metaText = R"({"id": "bad-meta", "name": 5, "moodId": "broken-mood"})";
        broken.write (content);
        // Sets whose mood answers slowly with metadata that does not validate.
        for (const auto* id : { "queued-1", "queued-2" })
        {
            content_builder::KitBuilder kit (id, id);
            kit.meta["moodId"] = "slow-body";
            kit.write (content);
        }
        service.resetRequests();

        downloads = testing_support::makeTempFolder ("downloads");
        Preferences::getInstance()->getUserSettings()->setValue (SettingsKeys::downloadLocation, downloads.getFullPathName());
    }

    void TearDown() override
    {
        // Released first so no blocker keeps spinning once the processor and its task context go
        // away.
        release->store (true);
        // The recorder and log are members destroyed before the processor, so they are detached
        // while it still exists. Tests that already destroyed the processor leave these pointers
        // null.
        if (subsystem != nullptr)
            subsystem->removeListener (&recorder);
        if (processor != nullptr)
            processor->logger.removeListener (&log);
        processor.reset();
        testing_support::pumpMessages (50);
        // These hooks are static and would otherwise carry over into later tests.
        DownloadFileWriter::setFreeBytesProbe (nullptr);
        DownloadFileWriter::setWriteFailureHook (nullptr);
        MoveKits::Task::setBeforeUnitHookForTesting ({});
    }

    void makeProcessor()
    {
        processor = std::make_unique<AudioPluginAudioProcessor>();
        testing_support::pumpMessages (200); // the start-up scans' notifications
        subsystem = static_cast<KitDownloadSubsystem*> (processor->subsystems.at (SubsystemId::KitDownload).get());
        // Alerts are captured as "title|message|button" instead of being shown.
        subsystem->setAlertFunction ([this] (const juce::String& t, const juce::String& m, const juce::String& b)
                                     { alerts.push_back ((t + "|" + m + "|" + b).toStdString()); });
        subsystem->addListener (&recorder);
        processor->logger.addListener (&log);
    }

    void installMood (const char* id) { content_builder::MoodBuilder (id, id).write (downloads); }

    void holdRestrictedPlaces()
    {
        std::vector<std::shared_ptr<RestrictedBlocker>> tasks;
        // Starts five blockers and waits until each has started, so work submitted afterwards
        // queues behind them. The executors are kept in blockers for the fixture's lifetime.
        for (int i = 0; i < 5; ++i)
        {
            auto task = std::make_shared<RestrictedBlocker> (&processor->taskContext, release, [] (const async::ErrorResult&) {});
            blockers.push_back (processor->taskContext.run (task));
            tasks.push_back (task);
        }
        ASSERT_TRUE (testing_support::pumpUntil ([&tasks]
        {
            return std::all_of (tasks.begin(), tasks.end(), [] (const auto& t) { return t->isStarted(); });
        }, 5000));
    }

    bool waitFor (const std::string& line, int ms = 15000)
    {
        return testing_support::pumpUntil ([&] { return recorder.has (line); }, ms);
    }

    // Requests to exactly this API path.
    size_t requestsTo (const juce::String& path) const
    {
        const auto all = service.getRequests();
        // An exact match, so "/kits/road-kit" counts neither its artwork path nor
        // "/kits/road-kit-2".
        return (size_t) std::count_if (all.begin(), all.end(), [&] (const auto& r) { return r.path == api + path; });
    }

    testing_support::ContentService& service = testing_support::ContentService::shared();
    juce::File downloads;
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    KitDownloadSubsystem* subsystem = nullptr;
    Recorder recorder;
    LogRecorder log;
    std::vector<std::string> alerts;
    std::shared_ptr<std::atomic<bool>> release = std::make_shared<std::atomic<bool>> (false);
    std::vector<std::shared_ptr<async::Executor>> blockers;
};

juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    return block;
}
} // namespace

TEST_F (KitDownloadSubsystemTest, ASetWithAMissingMoodTravelsTheWholeRoadInOrder)
{
    makeProcessor();
    subsystem->downloadKit ("road-kit");
    ASSERT_TRUE (waitFor ("kitCompleted road-kit"));
    // Extra pumping lets notifications that follow the completion arrive before the full list is
    // compared.
    testing_support::pumpMessages (200);

    const std::vector<std::string> expected { "moodStarted road-mood", "moodCompleted road-mood", "kitStarted road-kit",
                                              "kitCompleted road-kit" };
    EXPECT_EQ (recorder.withoutStates(), expected);
    EXPECT_GE (recorder.progressEvents, 1);
    // Progress is reported at least once and never more often than the default per-kit count.
    EXPECT_LE (recorder.progressEvents, SettingsKeys::numProgressEventsPerKitDefault);

    // The download's own rescan lists the set both as installed and, still, as downloading,
    // and it arrives before the completion. (The folder watcher may add rescans of its own.)
    const auto completed = std::find (recorder.events.begin(), recorder.events.end(), "kitCompleted road-kit");
    const auto statesBefore = std::count (recorder.events.begin(), completed, "states");
    ASSERT_GE (statesBefore, 1);
    EXPECT_EQ (recorder.states[(size_t) statesBefore - 1], "road-kit:downloaded,road-kit:downloading");

    const auto content = service.getContentFolder();
    EXPECT_EQ (bytesOf (downloads.getChildFile ("road-kit.kit")), bytesOf (content.getChildFile ("road-kit.kit")));
    // The installed .meta and .moodmeta files are expected to equal the served bytes plus one
    // trailing zero byte, which append ("", 1) adds.
    auto meta = bytesOf (content.getChildFile ("road-kit.meta"));
    meta.append ("", 1);
    EXPECT_EQ (bytesOf (downloads.getChildFile ("road-kit.meta")), meta);
    EXPECT_EQ (bytesOf (downloads.getChildFile ("road-mood.mood")), bytesOf (content.getChildFile ("road-mood.mood")));
    auto moodMeta = bytesOf (content.getChildFile ("road-mood.moodmeta"));
    moodMeta.append ("", 1);
    EXPECT_EQ (bytesOf (downloads.getChildFile ("road-mood.moodmeta")), moodMeta);

    EXPECT_EQ (processor->getMoodKitManager().getScannedMoodKits().size(), 1u);
    EXPECT_EQ (requestsTo ("/kits/road-kit/artwork"), 1u);
    EXPECT_TRUE (log.entries.empty());
}

TEST_F (KitDownloadSubsystemTest, TwoSetsOfOneMissingMoodShareOneMoodDownload)
{
    makeProcessor();
    // With the restricted places held, the mood cannot finish before the second set has joined its
    // queue.
    holdRestrictedPlaces(); // the mood's last step waits until both sets have queued

    subsystem->downloadKit ("road-kit");
    subsystem->downloadKit ("road-kit"); // still fetching its mood id: ignored
    ASSERT_TRUE (waitFor ("moodStarted road-mood"));
    subsystem->downloadKit ("road-kit-2");
    // Exactly one mood download and one road-kit-2 metadata request must have been seen before the
    // hold is released, so both sets are waiting on the same mood.
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return requestsTo ("/moods/road-mood/download") == 1; }));
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return requestsTo ("/kits/road-kit-2") == 1; }));
    testing_support::pumpMessages (300);
    release->store (true);

    ASSERT_TRUE (waitFor ("kitCompleted road-kit"));
    ASSERT_TRUE (waitFor ("kitCompleted road-kit-2"));

    const auto events = recorder.withoutStates();
    ASSERT_GE (events.size(), 4u);
    const std::vector<std::string> head (events.begin(), events.begin() + 4);
    const std::vector<std::string> expected { "moodStarted road-mood", "moodCompleted road-mood", "kitStarted road-kit",
                                              "kitStarted road-kit-2" };
    EXPECT_EQ (head, expected) << ::testing::PrintToString (events);
    // Six events are the four above plus one completion per set.
    EXPECT_EQ (events.size(), 6u);
    EXPECT_EQ (requestsTo ("/moods/road-mood/download"), 1u);
    // The duplicate request made while road-kit's mood id was still being fetched sent no second
    // metadata request.
    EXPECT_EQ (requestsTo ("/kits/road-kit"), 1u);
}

TEST_F (KitDownloadSubsystemTest, AFailedMoodStopsItsQueuedSetsThenFails)
{
    makeProcessor();
    // The queue's order is the order in which the sets' mood ids arrive.
    subsystem->downloadKit ("queued-1");
    ASSERT_TRUE (waitFor ("moodStarted slow-body"));
    subsystem->downloadKit ("queued-2");
    ASSERT_TRUE (waitFor ("moodFailed slow-body Json validation failed", 20000));
    testing_support::pumpMessages (100);

    // Both queued sets are stopped before the mood's failure is announced, and only the mood
    // failure is logged.
    const std::vector<std::string> expected { "moodStarted slow-body", "kitStopped queued-1", "kitStopped queued-2",
                                              "moodFailed slow-body Json validation failed" };
    EXPECT_EQ (recorder.withoutStates(), expected);
    ASSERT_EQ (log.entries.size(), 1u);
    EXPECT_EQ (log.entries[0].context, "KitDownloadSubsystem::downloadMood");
    EXPECT_EQ (log.entries[0].message, "Json validation failed");
}

TEST_F (KitDownloadSubsystemTest, EachFailingStepIsAFailedNotificationAndALogEntry)
{
    // Both moods are installed, so each case fails in the set's own steps instead of in a mood
    // download.
    installMood ("road-mood");
    installMood ("broken-mood");
    makeProcessor();

    struct Case
    {
        const char* kitId;
        const char* notification;
        const char* context;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        { "status-404", "kitFailed status-404 Request failed", "KitDownloadSubsystem::downloadKit", [] {} },
        { "bad-meta", "kitFailed bad-meta Json validation failed", "KitDownloadSubsystem::downloadKitInternal", [] {} },
        { "road-kit", "kitFailed road-kit Not enough space on disk", "KitDownloadSubsystem::downloadKitInternal",
          [] { DownloadFileWriter::setFreeBytesProbe ([] (const juce::File&) { return std::uint64_t (1000); }); } },
    };

    for (const auto& c : cases)
    {
        recorder.events.clear();
        log.entries.clear();
        c.prepare();
        subsystem->downloadKit (c.kitId);
        ASSERT_TRUE (waitFor (c.notification)) << c.kitId;
        testing_support::pumpMessages (100);
        ASSERT_EQ (log.entries.size(), 1u) << c.kitId;
        EXPECT_EQ (log.entries[0].context, c.context) << c.kitId;
        EXPECT_EQ (log.entries[0].section, "Tasks") << c.kitId;
        EXPECT_FALSE (recorder.has (std::string ("kitCompleted ") + c.kitId));
    }

    // bad-meta's validation failure comes before its download request, so that path is never asked
    // for.
    EXPECT_EQ (requestsTo ("/kits/bad-meta/download"), 0u);
    EXPECT_FALSE (downloads.getChildFile ("road-kit.kit").exists());
    // Temporary download files must be cleaned up after the failures; the wait allows up to 3000
    // for that.
    EXPECT_TRUE (testing_support::pumpUntil ([]
    {
        return juce::File::getSpecialLocation (juce::File::tempDirectory).getNumberOfChildFiles (juce::File::findFiles, "temp_*.temp") == 0;
    }, 3000));
}

TEST_F (KitDownloadSubsystemTest, StoppingAMoodWithNothingRunningAnnouncesItOnce)
{
    makeProcessor();
    subsystem->cancelDownloadAllKits ("road-mood");
    ASSERT_TRUE (waitFor ("moodStopped road-mood"));
    testing_support::pumpMessages (200);

    EXPECT_EQ (recorder.withoutStates(), std::vector<std::string> { "moodStopped road-mood" });
    // Stopping a mood fetches its kit list once; with nothing running, a single moodStopped is the
    // only notification.
    EXPECT_EQ (requestsTo ("/moods/road-mood/kits"), 1u);
}

TEST_F (KitDownloadSubsystemTest, StoppingADownloadingMoodDropsItsQueueSilently)
{
    makeProcessor();
    holdRestrictedPlaces();

    subsystem->downloadKit ("road-kit");
    subsystem->downloadKit ("road-kit-2");
    ASSERT_TRUE (waitFor ("moodStarted road-mood"));
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return requestsTo ("/kits/road-kit-2") == 1; }));
    // Both sets are now queued behind the mood download, which the blockers keep from finishing.
    testing_support::pumpMessages (200);

    subsystem->cancelDownloadAllKits ("road-mood");
    // The stop produces two moodStopped notifications and no kitStopped for the queued sets.
    ASSERT_TRUE (testing_support::pumpUntil ([this]
    {
        return std::count (recorder.events.begin(), recorder.events.end(), "moodStopped road-mood") == 2;
    }, 10000));
    release->store (true);
    // After the release, nothing from the stopped mood or its sets may be installed.
    testing_support::pumpMessages (500);

    const std::vector<std::string> expected { "moodStarted road-mood", "moodStopped road-mood", "moodStopped road-mood" };
    EXPECT_EQ (recorder.withoutStates(), expected);
    EXPECT_FALSE (downloads.getChildFile ("road-mood.mood").exists());
    EXPECT_FALSE (downloads.getChildFile ("road-kit.kit").exists());
}

TEST_F (KitDownloadSubsystemTest, AStaleCompletionDoesNotCancelNewerWork)
{
    // With the mood already installed, the set goes straight to its own download, which the
    // blockers then hold in the queue.
    installMood ("road-mood");
    makeProcessor();
    holdRestrictedPlaces(); // the set's download waits in the queue

    subsystem->downloadKit ("road-kit");
    ASSERT_TRUE (waitFor ("kitStarted road-kit"));

    // The second stop request cancels the first one's kit-list fetch; that fetch's late
    // completion must leave the second in place, which then stops the set.
    subsystem->cancelDownloadAllKits ("road-mood");
    subsystem->cancelDownloadAllKits ("road-mood");
    ASSERT_TRUE (waitFor ("kitStopped road-kit"));
    testing_support::pumpMessages (200);

    // The two stop requests' notifications may arrive in either order around the set's.
    auto events = recorder.withoutStates();
    ASSERT_EQ (events.size(), 4u);
    EXPECT_EQ (events[0], "kitStarted road-kit");
    EXPECT_EQ (events[1], "moodStopped road-mood");
    // Sorting puts "kitStopped" before "moodStopped", so either arrival order passes.
    std::sort (events.begin() + 2, events.end());
    EXPECT_EQ (events[2], "kitStopped road-kit");
    EXPECT_EQ (events[3], "moodStopped road-mood");

    release->store (true);
    testing_support::pumpMessages (300);
    // The stopped set must stay stopped once the held steps are free to run.
    EXPECT_FALSE (recorder.has ("kitCompleted road-kit"));
    EXPECT_FALSE (downloads.getChildFile ("road-kit.kit").exists());
}

TEST_F (KitDownloadSubsystemTest, AnInstallRunningPastTheInstancesEndStillFindsItsLibrary)
{
    installMood ("road-mood");
    makeProcessor();

    // The set's install step is held busy inside its file write, past every bounded wait of
    // the processor's destruction.
    auto entered = std::make_shared<std::atomic<bool>> (false);
    auto go = std::make_shared<std::atomic<bool>> (false);
    // The hook runs inside the .kit file write and blocks that task's thread until go is set.
    // Returning false lets the write go on, so the install later completes.
    DownloadFileWriter::setWriteFailureHook ([entered, go] (const juce::File& target)
    {
        if (target.getFileExtension() == ".kit")
        {
            entered->store (true);
            while (! go->load())
                juce::Thread::sleep (5);
        }
        return false;
    });

    subsystem->downloadKit ("road-kit");
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return entered->load(); }, 15000));

    // Listeners are detached before destruction; the processor is then destroyed while the install
    // is still inside its write.
    subsystem->removeListener (&recorder);
    processor->logger.removeListener (&log);
    processor.reset();
    subsystem = nullptr;

    // The task goes on: it installs the files, rescans and fetches the artwork through the
    // kit manager, which must still be there.
    go->store (true);
    // The artwork request proves the task finished its work with the kit manager after the
    // processor was gone.
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return requestsTo ("/kits/road-kit/artwork") == 1; }, 15000));
    EXPECT_TRUE (downloads.getChildFile ("road-kit.kit").existsAsFile());
    EXPECT_TRUE (downloads.getChildFile ("road-kit.meta").existsAsFile());
    // Cleared here, before pumping, so the hook's captured flags are not used by anything else.
    DownloadFileWriter::setWriteFailureHook (nullptr);
    testing_support::pumpMessages (200);
}

TEST_F (KitDownloadSubsystemTest, DownloadsOfAnotherInstanceWaitForAMoveAndEndInTheNewFolder)
{
    // Two instances in one process: the other one moves the content while this one downloads a
    // set requested during the move, or a set whose files are being written as the move starts.
    // Both end in the new folder, and both instances list every set there.
    enum class When { duringTheMove, writingAsItStarts };
    for (const auto when : { When::duringTheMove, When::writingAsItStarts })
    {
        // Labels any failure with the timing case being run.
        SCOPED_TRACE ((int) when);
        const auto newFolder = testing_support::makeTempFolder ("moved");
        // Each pass starts from a fresh download folder holding only kit-here, with new processors
        // and a clean request log.
        downloads.deleteRecursively();
        downloads.createDirectory();
        Preferences::getInstance()->getUserSettings()->setValue (SettingsKeys::downloadLocation, downloads.getFullPathName());
        content_builder::KitBuilder ("kit-here", "Here").write (downloads);
        recorder.events.clear();
        service.resetRequests();
        makeProcessor();
        auto other = std::make_unique<AudioPluginAudioProcessor>();
        testing_support::pumpMessages (100);

        auto held = std::make_shared<std::atomic<bool>> (false);
        auto go = std::make_shared<std::atomic<bool>> (false);
        const auto hold = [held, go]
        {
            held->store (true);
            while (! go->load())
                juce::Thread::sleep (2);
        };
        auto& mover = other->getContentMover();
        // Both processors return the same mover, so a move started through one affects the other's
        // downloads.
        ASSERT_EQ (&mover, &processor->getContentMover()) << "one mover per process";
        const auto startMove = [&]
        {
            return mover.start (newFolder.getFullPathName(), other->shareSampleKitManager(), other->shareMoodKitManager(),
                                other->shareLogger());
        };
        if (when == When::duringTheMove)
        {
            // The hook stops the move before its first unit, keeping it in progress while the
            // download is requested.
            MoveKits::Task::setBeforeUnitHookForTesting ([hold] (int, const std::atomic<bool>&) { hold(); });
            ASSERT_EQ (startMove(), ContentMover::StartResult::started);
            ASSERT_TRUE (testing_support::pumpUntil ([&] { return held->load(); }, 15000));
            subsystem->downloadKit ("road-kit");

            // The set's missing mood has come over the network, yet it stays out of both
            // folders and its download does not end while the move runs.
            ASSERT_TRUE (testing_support::pumpUntil ([this] { return requestsTo ("/moods/road-mood/download") == 1; }, 15000));
            testing_support::pumpMessages (500);
            EXPECT_FALSE (recorder.has ("moodCompleted road-mood"));
            EXPECT_FALSE (downloads.getChildFile ("road-mood.mood").exists());
            EXPECT_FALSE (newFolder.getChildFile ("road-mood.mood").exists());
        }
        else
        {
            // Here the .kit write is held instead, and the move is started while that write is
            // blocked.
            DownloadFileWriter::setWriteFailureHook ([hold] (const juce::File& target)
            {
                if (target.getFileExtension() == ".kit")
                    hold();
                return false;
            });
            installMood ("road-mood");
            // Both instances rescan after the mood is installed directly, so road-kit needs no
            // mood download in this case.
            processor->getMoodKitManager().scan();
            other->getMoodKitManager().scan();
            subsystem->downloadKit ("road-kit");
            ASSERT_TRUE (testing_support::pumpUntil ([&] { return held->load(); }, 15000));
            ASSERT_EQ (startMove(), ContentMover::StartResult::started);
            testing_support::pumpMessages (300);
            // The move's temporary file for kit-here has not appeared, showing the move waits for
            // the held write.
            EXPECT_FALSE (newFolder.getChildFile (".kit-here.kit.moving").exists()) << "the move waits for the write";
        }
        go->store (true);

        ASSERT_TRUE (waitFor ("kitCompleted road-kit"));
        ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! mover.isRunning(); }, 15000));
        testing_support::pumpMessages (100);

        // All six files, the pre-existing set and what was downloaded, must end in the new folder,
        // and the old one must be empty.
        for (const auto* name : { "kit-here.kit", "kit-here.meta", "road-kit.kit", "road-kit.meta", "road-mood.mood", "road-mood.moodmeta" })
            EXPECT_TRUE (newFolder.getChildFile (name).existsAsFile()) << name;
        EXPECT_EQ (downloads.getNumberOfChildFiles (juce::File::findFiles), 0);
        // Each instance's libraries point there, and its folder watcher, now on that folder,
        // brings in what the other instance downloaded.
        for (auto* instance : { processor.get(), other.get() })
        {
            EXPECT_EQ (instance->getSampleKitManager().getKitsDirectory(), newFolder);
            EXPECT_EQ (instance->getMoodKitManager().getMoodsDirectory(), newFolder);
            EXPECT_TRUE (testing_support::pumpUntil ([instance]
            {
                return instance->getSampleKitManager().getScannedKits().size() == 2u
                       && instance->getMoodKitManager().getScannedMoodKits().size() == 1u;
            }, 10000));
        }

        // Hooks, listeners and both processors are cleared on each pass, because the next pass
        // builds new ones.
        MoveKits::Task::setBeforeUnitHookForTesting ({});
        DownloadFileWriter::setWriteFailureHook (nullptr);
        subsystem->removeListener (&recorder);
        processor->logger.removeListener (&log);
        other.reset();
        processor.reset();
        subsystem = nullptr;
        testing_support::pumpMessages (50);
    }
}

TEST_F (KitDownloadSubsystemTest, AnUpdateRunningPastTheInstancesEndStillLogsThroughItsLog)
{
    makeProcessor();
    // The shared logger keeps the instance's log alive after the processor is destroyed, and the
    // test listens on it.
    auto instanceLog = processor->shareLogger();
    instanceLog->addListener (&log);

    // The update's download is held busy inside its file write while the instance goes, then
    // fails; the update reports that failure through the instance's log.
    auto entered = std::make_shared<std::atomic<bool>> (false);
    auto go = std::make_shared<std::atomic<bool>> (false);
    // Returning true makes the held .kit write fail once released, so the update ends with a
    // failure to report.
    DownloadFileWriter::setWriteFailureHook ([entered, go] (const juce::File& target)
    {
        if (target.getFileExtension() != ".kit")
            return false;
        entered->store (true);
        while (! go->load())
            juce::Thread::sleep (5);
        return true;
    });

    // On a context of its own, as a task the instance's bounded waits gave up on.
    async::Context jobContext { 4, 2 };
    auto options = std::make_shared<UpdateKits::Options>();
    options->logger = processor->shareLogger();
    options->sampleKitManager = processor->shareSampleKitManager();
    options->moodKitManager = processor->shareMoodKitManager();
    options->kitIds = { "road-kit" };
    auto finished = std::make_shared<std::atomic<bool>> (false);
    UpdateKits::Result outcome;
    auto executor = jobContext.run (std::make_shared<UpdateKits::Task> (jobContext, options,
        [finished, &outcome] (const async::ErrorResult&, UpdateKits::Result&& r)
        {
            outcome = std::move (r);
            finished->store (true);
        }));
    // Only the task keeps the options from here on.
    options.reset();
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return entered->load(); }, 15000));

    subsystem->removeListener (&recorder);
    processor.reset();
    subsystem = nullptr;

    go->store (true);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return finished->load(); }, 15000));
    // The failure is reported both in the result and as one log entry through the instance's log,
    // which outlived the processor.
    EXPECT_EQ (outcome.failedKitIds, juce::StringArray { "road-kit" });
    ASSERT_EQ (log.entries.size(), 1u);
    EXPECT_EQ (log.entries[0].context, "UpdateKits::Task::run::kits");
    instanceLog->removeListener (&log);
    DownloadFileWriter::setWriteFailureHook (nullptr);
}

TEST_F (KitDownloadSubsystemTest, DownloadAllKitsFetchesOnlyWhatIsMissing)
{
    // The mood is missing while both of its sets are installed: only the mood comes.
    for (const auto* id : { "road-kit", "road-kit-2" })
    {
        content_builder::KitBuilder kit (id, id);
        kit.meta["moodId"] = "road-mood";
        kit.write (downloads);
    }
    makeProcessor();
    subsystem->downloadAllKits ("road-mood");
    // A second request while the mood's kit list is still being fetched is ignored, so only one
    // list request is sent.
    subsystem->downloadAllKits ("road-mood"); // its list is still being fetched: ignored
    ASSERT_TRUE (waitFor ("moodCompleted road-mood"));
    testing_support::pumpMessages (300);
    EXPECT_EQ (recorder.withoutStates(), (std::vector<std::string> { "moodStarted road-mood", "moodCompleted road-mood" }));
    EXPECT_EQ (requestsTo ("/moods/road-mood/kits"), 1u);

    // Everything installed: the list is fetched and nothing at all is sent.
    recorder.events.clear();
    subsystem->downloadAllKits ("road-mood");
    // The list is fetched a second time, but with everything installed no notification follows.
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return requestsTo ("/moods/road-mood/kits") == 2; }));
    testing_support::pumpMessages (300);
    EXPECT_TRUE (recorder.withoutStates().empty());
}

TEST_F (KitDownloadSubsystemTest, AnUnreachableServiceGivesTheAlertAndOneLogEntry)
{
    makeProcessor();
    {
        auto* settings = Preferences::getInstance()->getUserSettings();
        settings->setValue (SettingsKeys::customUrlApi,
                            "http://127.0.0.1:" + juce::String (service.getRefusedPort()) + "/sampleinstrument/api/v1");
        // Resetting the environment URLs makes the refused API base take effect for the next
        // request.
        resetEnvironmentUrlsForTesting();
    }

    subsystem->downloadAllKits ("road-mood");
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return ! alerts.empty(); }, 10000));
    testing_support::pumpMessages (100);
    // The service settings are restored before the checks below, so a failed expectation there
    // does not leave the refused URL in the settings.
    service.pointSettingsHere();

    EXPECT_EQ (alerts, std::vector<std::string> { "Error downloading sets|Could not connect to server.|OK" });
    ASSERT_EQ (log.entries.size(), 1u);
    EXPECT_EQ (log.entries[0].context, "KitDownloadSubsystem::downloadAllKits");
    EXPECT_TRUE (recorder.withoutStates().empty());
}

TEST_F (KitDownloadSubsystemTest, KitStatesListInstalledSetsThenDownloadingOnes)
{
    makeProcessor();
    subsystem->sendKitStates (std::nullopt);
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return ! recorder.states.empty(); }));
    // With nothing in the download folder, the package holds no entries and joins to an empty
    // string.
    EXPECT_EQ (recorder.states.back(), "");

    std::vector<samplekit::SampleKitInfo> kits (2);
    kits[0].id = "b";
    kits[1].id = "a";
    holdRestrictedPlaces();
    installMood ("road-mood");
    processor->getMoodKitManager().scan();
    subsystem->downloadKit ("road-kit");
    ASSERT_TRUE (waitFor ("kitStarted road-kit"));

    recorder.states.clear();
    subsystem->sendKitStates (kits);
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return ! recorder.states.empty(); }));
    // The given sets keep their order, b before a, and each set being downloaded follows them.
    EXPECT_EQ (recorder.states.back(), "b:downloaded,a:downloaded,road-kit:downloading");
}
