/*
 * Runs UpdateKits::Task against a local content service that offers version 2 of kits upd-a and
 * upd-b plus mood upd-m, while the library folder holds version 1. A test builds Options pointing
 * at the fixture's logger and managers, then starts the task on an async::Context. It waits by
 * pumping messages until the completion callback fills Outcome. Checks cover the updated and
 * failed lists, logged errors, progress reports, rescans, reloading the active kit, cancellation
 * by dropping the executor, and waiting on a closed ContentMoveGate.
 */
#include "content/MoodKitManager.h"
#include "content/SampleKitManager.h"
#include "foundation/Context.h"
#include "foundation/Executor.h"
#include "foundation/Logger.h"
#include "online/ContentMoveGate.h"
#include "online/UpdateKitsTask.h"
#include "support/ContentBuilder.h"
#include "support/ContentService.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
struct LogRecorder : Logger::Listener
{
    std::vector<Logger::ErrorMessage> entries;
    void onErrorMessage (const Logger::ErrorMessage& m) override { entries.push_back (m); }
};

struct KitEvents : samplekit::Listener
{
    int scans = 0;
    // Records one flag per load, so both the number of reloads and their applyParameters value can
    // be checked.
    std::vector<bool> loads; // applyParameters of each load
    void sampleKitsScanned (const std::vector<samplekit::SampleKitInfo>&) override { ++scans; }
    void onActiveSampleKitLoaded (const samplekit::SampleKit&, bool applyParameters) override { loads.push_back (applyParameters); }
};

class UpdateKitsTask : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (service.isRunning());
        const auto content = service.getContentFolder();
        for (const auto* id : { "upd-a", "upd-b" })
        {
            content_builder::KitBuilder kit (id, id);
            kit.meta["version"] = 2;
            kit.write (content);
        }
        content_builder::MoodBuilder ("upd-m", "M").write (content);

        // Installed at version 1.
        for (const auto* id : { "upd-a", "upd-b" })
            content_builder::KitBuilder (id, id).write (folder);
        content_builder::MoodBuilder ("upd-m", "M").write (folder);
        kits.scan();
        moods.scan();
        logger.addListener (&log);
        kits.addListener (&events);
        // Delivers the scan notifications caused by setup, then resets the counters so tests count
        // only the task's own events.
        testing_support::pumpMessages (100);
        events = {};
    }

    void TearDown() override
    {
        kits.removeListener (&events);
        logger.removeListener (&log);
    }

    std::shared_ptr<UpdateKits::Options> options (juce::StringArray kitIds, juce::StringArray moodIds)
    {
        auto o = std::make_shared<UpdateKits::Options>();
        // The aliasing constructor with an empty owner gives a non-owning pointer to the fixture
        // member. The fixture must therefore outlive the task.
        o->logger = std::shared_ptr<Logger> (std::shared_ptr<void>(), &logger);
        o->sampleKitManager = std::shared_ptr<samplekit::SampleKitManager> (std::shared_ptr<void>(), &kits);
        o->moodKitManager = std::shared_ptr<moodkit::MoodKitManager> (std::shared_ptr<void>(), &moods);
        o->kitIds = std::move (kitIds);
        o->moodIds = std::move (moodIds);
        o->onProgress = [this] (int done, int total) { progress.emplace_back (done, total); };
        return o;
    }

    struct Outcome
    {
        bool done = false;
        async::ErrorResult error;
        UpdateKits::Result result;
    };

    // Returns the executor. Callers keep it alive while the task runs, since resetting it cancels
    // the task, as the cancel test shows.
    std::shared_ptr<async::Executor> start (std::shared_ptr<UpdateKits::Options> o, Outcome& outcome)
    {
        auto task = std::make_shared<UpdateKits::Task> (context, std::move (o), [&outcome] (const async::ErrorResult& e, UpdateKits::Result&& r)
        {
            outcome.error = e;
            outcome.result = std::move (r);
            outcome.done = true;
        });
        return context.run (task);
    }

    testing_support::ContentService& service = testing_support::ContentService::shared();
    async::Context context { 8, 5 };
    Logger logger;
    // Declared before kits and moods because members initialise in declaration order, and both
    // take this folder's path.
    juce::File folder = testing_support::makeTempFolder ("library");
    samplekit::SampleKitManager kits { context, folder.getFullPathName() };
    moodkit::MoodKitManager moods { folder.getFullPathName() };
    LogRecorder log;
    KitEvents events;
    std::vector<std::pair<int, int>> progress;
};
} // namespace

TEST_F (UpdateKitsTask, AFailingAndAGoodSetGiveTheRightListsAndReloadTheActiveSet)
{
    // The active kit is first loaded without parameters, so the true flag after the update comes
    // from the task's reload.
    ASSERT_NE (kits.loadSampleKitById ("upd-a", false), nullptr);
    testing_support::pumpMessages (100);
    events = {};

    Outcome outcome;
    auto executor = start (options ({ "status-404", "upd-a" }, { "upd-m" }), outcome);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return outcome.done; }, 20000));
    testing_support::pumpMessages (200);

    ASSERT_FALSE (outcome.error.code) << outcome.error.code.message();
    EXPECT_EQ (outcome.result.updatedKitIds, juce::StringArray ("upd-a"));
    EXPECT_EQ (outcome.result.failedKitIds, juce::StringArray ("status-404"));
    EXPECT_EQ (outcome.result.updatedMoodIds, juce::StringArray ("upd-m"));
    EXPECT_TRUE (outcome.result.failedMoodIds.isEmpty());

    // Only the failing kit is logged, under the kits step of run.
    ASSERT_EQ (log.entries.size(), 1u);
    EXPECT_EQ (log.entries[0].context, "UpdateKits::Task::run::kits");
    // One progress report per item: two kits plus one mood, ending at 3 of 3.
    ASSERT_EQ (progress.size(), 3u);
    EXPECT_EQ (progress.back(), std::make_pair (3, 3));

    // The new version is installed, scanned once, and the active set reloaded with its parameters.
    EXPECT_EQ (kits.getScannedKits().size(), 2u);
    // Two items changed, yet the kits are rescanned only once.
    EXPECT_EQ (events.scans, 1);
    EXPECT_EQ (events.loads, std::vector<bool> { true });
    ASSERT_NE (kits.getActiveKit(), nullptr);
    EXPECT_EQ (kits.getActiveKit()->version, 2);
}

TEST_F (UpdateKitsTask, NothingToUpdateStillRescans)
{
    Outcome outcome;
    // With empty lists the task reports no progress but still rescans once.
    auto executor = start (options ({}, {}), outcome);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return outcome.done; }, 10000));
    testing_support::pumpMessages (100);

    ASSERT_FALSE (outcome.error.code);
    EXPECT_TRUE (outcome.result.updatedKitIds.isEmpty() && outcome.result.failedKitIds.isEmpty()
                 && outcome.result.updatedMoodIds.isEmpty() && outcome.result.failedMoodIds.isEmpty());
    EXPECT_EQ (events.scans, 1);
    EXPECT_TRUE (progress.empty());
}

TEST_F (UpdateKitsTask, ACancelWhileWaitingEndsCancelledWithoutRescanning)
{
    Outcome outcome;
    // The metadata of "slow-body" takes about two seconds to arrive.
    auto executor = start (options ({ "slow-body", "upd-b" }, {}), outcome);
    // Waits until the slow request has reached the service, then pumps a little so the task is
    // waiting on it before the executor is dropped.
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return ! service.getRequestsTo ("/sampleinstrument/api/v1/kits/slow-body").empty(); }));
    testing_support::pumpMessages (200);
    executor.reset();

    ASSERT_TRUE (testing_support::pumpUntil ([&] { return outcome.done; }));
    EXPECT_TRUE (async::isCancelled (outcome.error.code));
    EXPECT_TRUE (outcome.result.updatedKitIds.isEmpty() && outcome.result.failedKitIds.isEmpty());
    testing_support::pumpMessages (300);
    // A cancelled task must not rescan.
    EXPECT_EQ (events.scans, 0);
}

TEST_F (UpdateKitsTask, UpdatesWaitWhileTheContentMovesAndThenInstallIntoTheNewFolder)
{
    auto gate = std::make_shared<ContentMoveGate>();
    gate->close(); // a move runs
    auto o = options ({ "upd-a" }, { "upd-m" });
    o->gate = gate;
    // Clears earlier request records so the download checks below see only this task's requests.
    service.resetRequests();

    Outcome outcome;
    auto executor = start (o, outcome);
    // Both new versions have come over the network, yet the installed ones stay as they were.
    ASSERT_TRUE (testing_support::pumpUntil ([this]
    {
        return ! service.getRequestsTo ("/sampleinstrument/api/v1/kits/upd-a/download").empty()
               && ! service.getRequestsTo ("/sampleinstrument/api/v1/moods/upd-m/download").empty();
    }));
    testing_support::pumpMessages (500);
    // Both downloads are finished, but the closed gate keeps the task from completing.
    EXPECT_FALSE (outcome.done);
    kits.scan();
    ASSERT_EQ (kits.getScannedKits().size(), 2u);
    for (const auto& kit : kits.getScannedKits())
        EXPECT_EQ (kit.version, 1);

    // The move ends: the libraries point at the new folder, then the gate opens.
    const auto moved = testing_support::makeTempFolder ("moved");
    for (const auto& name : { "upd-a.kit", "upd-a.meta", "upd-b.kit", "upd-b.meta", "upd-m.mood", "upd-m.moodmeta" })
        ASSERT_TRUE (folder.getChildFile (name).moveFileTo (moved.getChildFile (name)));
    // The directories change before the gate opens, so the install targets the moved folder.
    kits.setKitsDirectory (moved.getFullPathName());
    moods.setMoodsDirectory (moved.getFullPathName());
    gate->open();

    ASSERT_TRUE (testing_support::pumpUntil ([&] { return outcome.done; }, 20000));
    ASSERT_FALSE (outcome.error.code) << outcome.error.code.message();
    EXPECT_EQ (outcome.result.updatedKitIds, juce::StringArray ("upd-a"));
    EXPECT_EQ (outcome.result.updatedMoodIds, juce::StringArray ("upd-m"));
    // The old folder ends empty: the task wrote nothing into it after the move.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 0);
    for (const auto& kit : kits.getScannedKits())
        EXPECT_EQ (kit.version, kit.id == "upd-a" ? 2 : 1) << kit.id;
}
