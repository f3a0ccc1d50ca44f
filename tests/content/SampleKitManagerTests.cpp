/*
 * Tests samplekit::SampleKitManager, which scans a folder of ".meta" and ".kit" pairs and loads
 * kits by id or by file. It also keeps the active kit, the last error and the artwork, saves and
 * restores its choice as XML, and posts notifications to listeners. Each fixture test builds a
 * manager over a fresh temporary folder with a KitRecorder registered, writes kits through
 * KitBuilder, and calls settle so posted notifications run before the recorded events are
 * compared. A failure is expected to leave the previous active kit in place and to report through
 * getLastError and a "failed" event. Ids that could leave the kits folder are refused.
 */
#include "support/ContentBuilder.h"
#include "support/ContentService.h"
#include "content/ContentListenerRecorder.h"
#include "support/TestEnvironment.h"
#include "foundation/Context.h"

#include <gtest/gtest.h>
#include <atomic>
#include <thread>

using content_builder::KitBuilder;

namespace
{
class SampleKitManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = testing_support::makeTempFolder ("kits");
        manager = std::make_unique<samplekit::SampleKitManager> (context, folder.getFullPathName());
        // Registered before any scan or load so every notification is recorded; TearDown detaches
        // it before the manager is destroyed.
        manager->addListener (&recorder);
    }

    void TearDown() override
    {
        manager->removeListener (&recorder);
        manager.reset();
    }

    // Lets every notification posted so far run.
    void settle() { ASSERT_TRUE (testing_support::pumpUntilPostedMessagesRan()); }

    // Shared by every manager the tests create, including the extra ones built inside individual
    // tests.
    async::Context context { 2, 5 };
    juce::File folder;
    std::unique_ptr<samplekit::SampleKitManager> manager;
    KitRecorder recorder;
};
} // namespace

TEST_F (SampleKitManagerTest, ScanListsOnlyValidMetadata)
{
    // Of the six kits, only "a" and "e" should be listed. "b" has an empty name, "c" is not JSON,
    // "d" sits in a subfolder the scan does not enter, and "f" has an id that climbs out of the
    // folder. "e" shows that metadata alone is enough to be listed and that a missing id is taken
    // from the file name.
    KitBuilder ("a", "A").write (folder);
    KitBuilder empty ("b", "");
    empty.write (folder);
    folder.getChildFile ("c.meta").replaceWithText ("not json");
    KitBuilder ("d", "D").write (folder.getChildFile ("sub"));
    KitBuilder noId ("e", "E");
    noId.meta.erase ("id");
    noId.meta["version"] = 4;
    noId.metaFile (folder).replaceWithText (noId.buildMetaText()); // metadata only, no archive
    KitBuilder escaping ("f", "F");
    escaping.meta["id"] = "../../f";
    escaping.write (folder);

    manager->scan();
    auto kits = manager->getScannedKits();
    // Sorted by id so the checks do not depend on scan order.
    std::sort (kits.begin(), kits.end(), [] (auto& x, auto& y) { return x.id < y.id; });
    ASSERT_EQ (kits.size(), 2u);
    EXPECT_EQ (kits[0].id, "a");
    EXPECT_EQ (kits[0].name, "A");
    EXPECT_EQ (kits[0].version, 1);
    EXPECT_GT (kits[0].lastModified, 0);
    EXPECT_EQ (kits[1].id, "e");
    EXPECT_EQ (kits[1].version, 4);
    EXPECT_EQ (manager->getScannedKitIds(), (std::unordered_set<std::string> { "a", "e" }));

    // One scan sends exactly one "scanned" event, which carries both kits.
    settle();
    EXPECT_EQ (recorder.events, std::vector<std::string> { "scanned" });
    EXPECT_EQ (recorder.scanned.size(), 2u);
}

TEST_F (SampleKitManagerTest, LoadByIdSendsLoadingThenLoaded)
{
    KitBuilder ("good", "Good").write (folder);
    const auto kit = manager->loadSampleKitById ("good", true);
    ASSERT_NE (kit, nullptr);
    EXPECT_EQ (kit->name, "Good");
    EXPECT_EQ (manager->getActiveKit(), kit);
    EXPECT_EQ (manager->getLastError(), "");
    settle();
    // withoutArtwork drops artwork events, so only the load sequence is compared. loadedApply is
    // expected to reflect the true passed to the load.
    EXPECT_EQ (recorder.withoutArtwork(), (std::vector<std::string> { "loading", "loaded: good" }));
    EXPECT_TRUE (recorder.loadedApply);
}

TEST_F (SampleKitManagerTest, ArtworkReadyFollowsTheLoadAndOnlyWhenTheArtworkChanged)
{
    // Uses the shared content service. The id is unique per run, so artwork cached or requested by
    // earlier runs cannot affect this test.
    auto& service = testing_support::ContentService::shared();
    ASSERT_TRUE (service.isRunning());
    const auto id = "art-load-" + juce::Uuid().toString().substring (0, 8);
    const auto png = testing_support::makePngBytes (6, 4, juce::Colours::green);
    const auto image = service.getContentFolder().getChildFile ("artwork").getChildFile (id + ".png");
    image.getParentDirectory().createDirectory();
    image.replaceWithData (png.getData(), png.getSize());
    service.writeOverrides ({});
    KitBuilder (id.toStdString(), "Art").write (folder);
    // The same kit goes into the local kits folder and into the service's content folder.
    KitBuilder (id.toStdString(), "Art").write (service.getContentFolder());

    // No cached artwork: the image is fetched, and its notice comes after the kit's.
    ASSERT_NE (manager->loadSampleKitById (id.toStdString(), true), nullptr);
    // The fetch is asynchronous, so messages are pumped until the artwork event is the last one
    // recorded.
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return ! recorder.events.empty() && recorder.events.back() == "artwork"; }, 20000));
    const std::vector<std::string> first { "loading", "loaded: " + id.toStdString(), "artwork" };
    EXPECT_EQ (recorder.events, first);
    EXPECT_TRUE (manager->getArtwork().isValid());

    // Loaded again with the cache known to be current: no request and no artwork notice.
    recorder.events.clear();
    // The request count before the second load. An equal count afterwards shows the cached artwork
    // was used without a fetch.
    const auto requests = service.getRequestsTo ("/files/artwork/").size();
    ASSERT_NE (manager->loadSampleKitById (id.toStdString(), true), nullptr);
    testing_support::pumpMessages (300);
    const std::vector<std::string> second { "loading", "loaded: " + id.toStdString() };
    EXPECT_EQ (recorder.events, second);
    EXPECT_EQ (service.getRequestsTo ("/files/artwork/").size(), requests);
    EXPECT_TRUE (manager->getArtwork().isValid());
}

TEST_F (SampleKitManagerTest, MissingFilesGiveTheAssetsTextAndNoNotification)
{
    KitBuilder only ("x");
    // Only the archive is written, with no metadata file beside it.
    only.kitFile (folder).replaceWithData (only.buildArchive().getData(), only.buildArchive().getSize());

    // A missing metadata file, an empty id and files that do not exist all fail before any
    // notification is sent, so the recorder stays empty.
    EXPECT_EQ (manager->loadSampleKitById ("x", true), nullptr);
    EXPECT_EQ (manager->getLastError(), "Unable to find set assets.");
    EXPECT_EQ (manager->loadSampleKitById ("", true), nullptr);
    EXPECT_EQ (manager->loadSampleKit (folder.getChildFile ("none.meta"), folder.getChildFile ("none.kit"), true), nullptr);
    settle();
    EXPECT_TRUE (recorder.events.empty());
}

TEST_F (SampleKitManagerTest, BrokenKitsFailWithTheirTextAndKeepThePreviousKit)
{
    KitBuilder ("previous", "Previous").write (folder);
    ASSERT_NE (manager->loadSampleKitById ("previous", true), nullptr);
    settle();

    struct Case
    {
        const char* name;
        std::function<void (KitBuilder&)> breakIt;
        std::string expected;
        bool prefixOnly = false;
    };
    // Each case damages one part of a kit named "broken"; prefixOnly cases check only the start of
    // the text because validator detail follows it. Erasing index 15 leaves 15 samples. Setting
    // sample 6's id to 3 duplicates an existing id 3. Bytes that begin with "PK" but are no
    // archive give the same text as an archive lacking samples.json.
    const std::vector<Case> cases = {
        { "no samples.json", [] (KitBuilder& b) { b.includeSamplesJson = false; }, "Samples JSON file is missing from sample set archive" },
        { "no parameters.json", [] (KitBuilder& b) { b.includeParametersJson = false; }, "Parameters JSON file is missing from sample set archive" },
        { "15 samples", [] (KitBuilder& b) { b.samples["samples"].erase (15); }, "Insufficient number of samples, expected 16, actual: 15" },
        { "17 samples",
          [] (KitBuilder& b)
          {
              auto extra = b.samples["samples"][0];
              b.samples["samples"].push_back (extra);
          },
          "Insufficient number of samples, expected 16, actual: 17" },
        { "duplicate id", [] (KitBuilder& b) { b.samples["samples"][6]["id"] = 3; }, "Duplicate sample id: 3" },
        { "missing audio entry", [] (KitBuilder& b) { b.audio.erase ("loop09.wav"); }, "File in sample set JSON is not present in archive: loop09.wav" },
        { "bad key root",
          [] (KitBuilder& b) { b.samples["samples"][2]["key"] = { { "root", "H" }, { "quality", "major" } }; },
          "Samples JSON file is invalid: JSON validation failed: ", true },
        { "non-numeric parameter value",
          [] (KitBuilder& b) { b.parameters["parameters"]["FilterX"]["value"] = "high"; },
          "Parameters JSON file is invalid: JSON validation failed: ", true },
        { "non-string stretcher", [] (KitBuilder& b) { b.samples["samples"][4]["stretcher"] = 5; }, "Undefined internal error: ", true },
        // The entry claims 3 GB; nothing of it is read.
        { "oversized entry", [] (KitBuilder& b) { b.declaredSizes["loop05.wav"] = 0xC0000000u; },
          "File in sample set archive is too large: loop05.wav" },
        { "metadata breaks its schema", [] (KitBuilder& b) { b.meta["version"] = "1"; },
          "Set JSON file is invalid: JSON validation failed: ", true },
        { "kit file is not an archive", [] (KitBuilder& b) { b.archiveBytes = juce::MemoryBlock ("PK not really", 13); },
          "Samples JSON file is missing from sample set archive" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KitBuilder builder ("broken", "Broken");
        c.breakIt (builder);
        // Each case writes a fresh builder over the same two files, so damage from an earlier case
        // does not carry over.
        builder.write (folder);
        // Cleared per case so the check after settle sees only this case's events.
        recorder.events.clear();

        EXPECT_EQ (manager->loadSampleKitById ("broken", true), nullptr);
        const auto error = manager->getLastError();
        if (c.prefixOnly)
        {
            EXPECT_EQ (error.rfind (c.expected, 0), 0u) << error;
            EXPECT_GT (error.size(), c.expected.size());
        }
        else
        {
            EXPECT_EQ (error, c.expected);
        }
        // A failed load must not replace the kit that was active before it.
        ASSERT_NE (manager->getActiveKit(), nullptr);
        EXPECT_EQ (manager->getActiveKit()->id, "previous");

        settle();
        // Artwork-ready of the earlier load may still arrive; the failure sends nothing else.
        EXPECT_EQ (recorder.withoutArtwork(), (std::vector<std::string> { "loading", "failed: " + error }));
    }

    // A valid kit whose metadata ends with a zero byte, as downloads write it, loads; the old
    // error text stays until someone clears it.
    KitBuilder withNul ("nul", "With NUL");
    withNul.metaTrailingNul = true;
    withNul.write (folder);
    const auto errorBefore = manager->getLastError();
    ASSERT_NE (manager->loadSampleKitById ("nul", true), nullptr);
    EXPECT_EQ (manager->getActiveKit()->name, "With NUL");
    EXPECT_EQ (manager->getLastError(), errorBefore);
    manager->clearLastError();
    EXPECT_EQ (manager->getLastError(), "");
}

TEST_F (SampleKitManagerTest, UnsafeIdsAreRefusedBeforeAnyFileOperation)
{
    // A kit that sits beside the kits folder: an id climbing out would reach it.
    const auto outside = folder.getParentDirectory().getChildFile ("outside");
    // The kit is written in the parent folder, so an id that escaped the kits folder would find a
    // real kit and fail the nullptr checks.
    KitBuilder ("outside", "Outside").write (folder.getParentDirectory());

    // Covers climbs with either separator, the bare dot names, a nested path, an embedded newline
    // and an absolute path to the outside kit.
    for (const std::string& id : std::vector<std::string> { "../outside", "..", ".", "a/b", "..\\outside", "x\ny", folder.getParentDirectory().getChildFile ("outside").getFullPathName().toStdString() })
    {
        SCOPED_TRACE (id);
        // Cleared first so the error checked below can only come from this id.
        manager->clearLastError();
        EXPECT_EQ (manager->loadSampleKitById (id, true), nullptr);
        EXPECT_EQ (manager->getLastError(), "Unable to find set assets.");
        // Refused ids make the file getters return a default File, so no path outside the folder
        // is ever formed.
        EXPECT_EQ (manager->getKitFile (id), juce::File());
        EXPECT_EQ (manager->getMetaFile (id), juce::File());
    }
    // None of the refused ids changed the active kit.
    EXPECT_EQ (manager->getActiveKit(), nullptr);

    // An unsafe id inside a metadata file is refused too: it would name the artwork cache file.
    KitBuilder climbing ("climb");
    climbing.meta["id"] = "../../climb";
    climbing.write (folder);
    // The file name "climb" is acceptable, so the load starts and sends "loading". It then fails
    // once the metadata's id is read.
    EXPECT_EQ (manager->loadSampleKitById ("climb", true), nullptr);
    EXPECT_EQ (manager->getLastError(), "Unable to find set assets.");
    settle();
    // Events were never cleared in this test, so this exact pair also shows that the ids refused
    // above sent no notifications.
    EXPECT_EQ (recorder.events, (std::vector<std::string> { "loading", "failed: Unable to find set assets." }));
    juce::ignoreUnused (outside);
}

TEST_F (SampleKitManagerTest, SaveAndRestore)
{
    std::vector<std::unique_ptr<juce::XmlElement>> elements;
    // With no active kit, the saved element has no attributes. Restoring it returns false without
    // setting an error.
    manager->saveState (elements);
    ASSERT_EQ (elements.size(), 1u);
    EXPECT_EQ (elements[0]->getTagName(), "SampleKitManager");
    EXPECT_EQ (elements[0]->getNumAttributes(), 0);

    juce::XmlElement emptyState ("State");
    emptyState.addChildElement (elements[0].release());
    EXPECT_FALSE (manager->loadState (emptyState, false));
    EXPECT_EQ (manager->getLastError(), "");

    KitBuilder ("saved", "Saved").write (folder);
    ASSERT_NE (manager->loadSampleKitById ("saved", true), nullptr);
    elements.clear();
    manager->saveState (elements);
    // The saved element records two ways back to the kit: its id and the full path of its kit
    // file.
    EXPECT_EQ (elements[0]->getStringAttribute ("ActiveKitId"), "saved");
    EXPECT_EQ (elements[0]->getStringAttribute ("LocationOnDisk"), folder.getChildFile ("saved.kit").getFullPathName());
    juce::XmlElement state ("State");
    state.addChildElement (elements[0].release());

    // By id, into a fresh manager.
    {
        // A fresh manager over the same folder finds the kit by id.
        samplekit::SampleKitManager fresh (context, folder.getFullPathName());
        EXPECT_TRUE (fresh.loadState (state, false));
        EXPECT_EQ (fresh.getActiveKit()->id, "saved");
    }

    // The download folder moved: the id is not found there, the saved location still works.
    const auto moved = testing_support::makeTempFolder ("moved");
    samplekit::SampleKitManager elsewhere (context, moved.getFullPathName());
    elsewhere.addListener (&recorder);
    recorder.events.clear();
    // The id lookup in the new folder fails and sets the error, but the saved LocationOnDisk then
    // loads the kit. loadState succeeds while the error text stays.
    EXPECT_TRUE (elsewhere.loadState (state, false));
    EXPECT_EQ (elsewhere.getActiveKit()->id, "saved");
    EXPECT_EQ (elsewhere.getLastError(), "Unable to find set assets.");
    settle();
    // loadState was called with false, so the load reports no apply.
    EXPECT_EQ (recorder.loadedApply, false);

    // Broken files present under both names are read twice.
    KitBuilder broken ("saved", "Saved");
    broken.includeParametersJson = false;
    broken.write (folder);
    samplekit::SampleKitManager again (context, folder.getFullPathName());
    again.addListener (&recorder);
    recorder.events.clear();
    // The id and the saved location name the same broken files. Both attempts fail, so two
    // loading/failed pairs arrive and loadState returns false.
    EXPECT_FALSE (again.loadState (state, false));
    settle();
    const std::string failed = "failed: Parameters JSON file is missing from sample set archive";
    EXPECT_EQ (recorder.withoutArtwork(), (std::vector<std::string> { "loading", failed, "loading", failed }));
    again.removeListener (&recorder);
    elsewhere.removeListener (&recorder);

    juce::XmlElement noElement ("State");
    // A state with no SampleKitManager child restores nothing.
    EXPECT_FALSE (manager->loadState (noElement));
}

TEST_F (SampleKitManagerTest, SetKitsDirectoryRescansOnlyOnChange)
{
    // Setting the directory the manager already has sends no event.
    manager->setKitsDirectory (folder.getFullPathName());
    settle();
    EXPECT_TRUE (recorder.events.empty());

    const auto other = testing_support::makeTempFolder ("other");
    KitBuilder ("o", "O").write (other);
    // A new directory changes the derived file paths at once and triggers a rescan that reports
    // the one kit there.
    manager->setKitsDirectory (other.getFullPathName());
    EXPECT_EQ (manager->getKitsDirectory(), other);
    EXPECT_EQ (manager->getKitFile ("o"), other.getChildFile ("o.kit"));
    settle();
    EXPECT_EQ (recorder.events, std::vector<std::string> { "scanned" });
    EXPECT_EQ (recorder.scanned.size(), 1u);
}

TEST_F (SampleKitManagerTest, NotificationsQueuedAtDestructionDoNothing)
{
    KitBuilder ("k", "K").write (folder);
    manager->scan();
    manager->loadSampleKitById ("k", true);
    manager.reset(); // the recorder is still registered: only the destruction may silence it
    settle();
    EXPECT_TRUE (recorder.events.empty());
    // Recreated so TearDown has a manager to detach the recorder from.
    manager = std::make_unique<samplekit::SampleKitManager> (context, folder.getFullPathName());
}

// Scans and loads on another thread while the message thread reads the getters and delivers
// notifications. Meant for the ThreadSanitizer build; in a normal build it still checks that
// every getter returns consistent data.
TEST_F (SampleKitManagerTest, ScanAndLoadOnAnotherThreadWhileGettersRun)
{
    for (const auto* id : { "one", "two", "three" })
        KitBuilder (id, id).write (folder);

    // Set by the worker after its last call, so the loop below keeps reading the getters for the
    // whole run.
    std::atomic<bool> done { false };
    std::thread worker ([&]
    {
        for (int i = 0; i < 30; ++i)
        {
            manager->scan();
            // Alternating kits keeps the active kit changing, and the missing id keeps rewriting
            // the last error.
            manager->loadSampleKitById (i % 2 == 0 ? "one" : "two", true);
            manager->loadSampleKitById ("missing", true);
        }
        done = true;
    });

    while (! done)
    {
        for (const auto& info : manager->getScannedKits())
            EXPECT_FALSE (info.id.empty());
        if (const auto kit = manager->getActiveKit())
            EXPECT_EQ (kit->samples.size(), 16u);
        const auto error = manager->getLastError();
        // Only the missing id fails, so the error is either empty or that id's text.
        EXPECT_TRUE (error.empty() || error == "Unable to find set assets.") << error;
        manager->getArtwork();
        manager->getScannedKitIds();
        // Delivers notifications on this thread while the worker keeps posting more.
        testing_support::pumpMessages (1);
    }
    worker.join();
    settle();
    // Once the worker stops, the last scan's three kits remain listed.
    EXPECT_EQ (manager->getScannedKits().size(), 3u);
}

// An install that crashed between writing and renaming leaves hidden temporaries; the next
// scan of either library removes them once they are clearly abandoned.
TEST (ContentScans, RemoveTemporariesAbandonedByACrash)
{
    async::Context context { 1, 1 };
    const auto folder = testing_support::makeTempFolder ("scan-stale");
    samplekit::SampleKitManager kits (context, folder.getFullPathName());
    moodkit::MoodKitManager moods (folder.getFullPathName());
    // Each scan runs against the same pair of temporaries. The kit-named and mood-named files are
    // handled alike by both libraries.
    const std::function<void()> scans[] = { [&] { kits.scan(); }, [&] { moods.scan(); } };

    for (const auto& scan : scans)
    {
        // A temporary last modified an hour ago counts as abandoned. The one just written is kept,
        // since its age gives no sign that it is abandoned.
        const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
        const auto abandoned = folder.getChildFile (".a.kit-1f.partial");
        const auto running = folder.getChildFile (".b.mood-2e.partial");
        abandoned.replaceWithText ("x");
        abandoned.setLastModificationTime (old);
        running.replaceWithText ("y");

        scan();
        EXPECT_FALSE (abandoned.exists());
        EXPECT_TRUE (running.exists()) << "may belong to an install running now";
        // Removed by hand so the next scan starts from a clean folder.
        running.deleteFile();
    }
    // Lets notifications posted by the scans run while both managers still exist.
    testing_support::pumpMessages (50);
}
