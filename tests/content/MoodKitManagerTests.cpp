/*
 * Exercises moodkit::MoodKitManager over a temporary moods folder built with MoodBuilder. It
 * covers which moods a scan accepts, how loading by id succeeds, fails or refuses an id, how state
 * is saved and restored, and how listeners are notified. Notifications are posted, not called
 * directly, so tests run settle before reading what MoodRecorder received. The last test scans and
 * loads on a worker thread while the main thread calls the getters and keeps using the active
 * mood's snapshot.
 */
#include "support/ContentBuilder.h"
#include "content/ContentListenerRecorder.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <atomic>
#include <thread>

using content_builder::MoodBuilder;

namespace
{
class MoodKitManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = testing_support::makeTempFolder ("moods");
        manager = std::make_unique<moodkit::MoodKitManager> (folder.getFullPathName());
        // The recorder is added before any test step, so it captures every notification the test
        // causes.
        manager->addListener (&recorder);
    }

    void TearDown() override
    {
        // recorder is destroyed before manager in member order, so TearDown removes it and
        // destroys the manager explicitly first.
        manager->removeListener (&recorder);
        manager.reset();
    }

    // Lets every notification posted so far run.
    void settle() { ASSERT_TRUE (testing_support::pumpUntilPostedMessagesRan()); }

    juce::File folder;
    std::unique_ptr<moodkit::MoodKitManager> manager;
    MoodRecorder recorder;
};
} // namespace

TEST_F (MoodKitManagerTest, ScanListsOnlyValidMoods)
{
    // Three broken moods: a missing title, a colour that is not valid hex and an empty title. None
    // of them may be listed.
    MoodBuilder noTitle ("no-title");
    noTitle.meta.erase ("title");
    noTitle.write (folder);
    MoodBuilder badColour ("bad-colour");
    badColour.meta["colorAccent"] = "12345";
    badColour.write (folder);
    MoodBuilder emptyTitle ("empty-title", "");
    emptyTitle.write (folder);
    MoodBuilder valid ("valid", "Valid");
    // This mood has no id field, a version and a trailing NUL after its JSON, and it is still
    // listed under the id valid.
    valid.meta.erase ("id");
    valid.meta["version"] = 3;
    valid.metaTrailingNul = true;
    valid.write (folder);

    manager->scan();
    const auto moods = manager->getScannedMoodKits();
    ASSERT_EQ (moods.size(), 1u);
    EXPECT_EQ (moods[0].id, "valid");
    EXPECT_EQ (moods[0].title, "Valid");
    EXPECT_EQ (moods[0].version, 3);
    EXPECT_GT (moods[0].lastModifiedMs, 0);
    settle();
    // A scan posts a single scanned event, however many moods it dropped.
    EXPECT_EQ (recorder.events, std::vector<std::string> { "scanned" });
}

TEST_F (MoodKitManagerTest, LoadsAndKeepsThePreviousMoodOnFailure)
{
    MoodBuilder ("first", "First").write (folder);
    const auto first = manager->loadMoodKitById ("first");
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->title, "First");

    MoodBuilder broken ("broken");
    broken.meta["colorPrimary"] = "nothex!!";
    broken.write (folder);
    // A load that fails validation returns null and keeps the previously active mood.
    EXPECT_EQ (manager->loadMoodKitById ("broken"), nullptr);
    const auto error = manager->getLastError();
    EXPECT_EQ (error.rfind ("Mood JSON file is invalid: JSON validation failed: ", 0), 0u) << error;
    EXPECT_EQ (manager->getActiveMoodKit(), first);

    settle();
    // Each load posts loading followed by loaded or failed, and the failed event carries the same
    // text as getLastError.
    EXPECT_EQ (recorder.events, (std::vector<std::string> { "loading", "loaded: first", "loading", "failed: " + error }));

    // The kept mood still hands out its pictures.
    auto stream = manager->getActiveMoodKit()->createBackgroundArtworkStream();
    ASSERT_NE (stream, nullptr);
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (*stream).isValid());
}

TEST_F (MoodKitManagerTest, MissingFilesAndUnsafeIds)
{
    MoodBuilder metaOnly ("meta-only");
    metaOnly.metaFile (folder).replaceWithText (metaOnly.buildMetaText());
    // A meta file without its .mood file is reported as missing assets.
    EXPECT_EQ (manager->loadMoodKitById ("meta-only"), nullptr);
    EXPECT_EQ (manager->getLastError(), "Unable to find mood assets.");

    // A real mood one level up, so that ../outside would point to an existing file if the id were
    // not refused.
    MoodBuilder ("outside").write (folder.getParentDirectory());
    // Parent and current folder names, both kinds of path separator and a control character are
    // all refused.
    for (const std::string& id : std::vector<std::string> { "../outside", "..", ".", "a/b", "..\\outside", "a\tb" })
    {
        SCOPED_TRACE (id);
        manager->clearLastError();
        EXPECT_EQ (manager->loadMoodKitById (id), nullptr);
        EXPECT_EQ (manager->getLastError(), "Unable to find mood assets.");
        EXPECT_EQ (manager->getMoodFile (id), juce::File());
        EXPECT_EQ (manager->getMoodMetaFile (id), juce::File());
    }

    manager->clearLastError();
    // An empty id returns null without setting an error.
    EXPECT_EQ (manager->loadMoodKitById (""), nullptr);
    EXPECT_EQ (manager->getLastError(), "");
    settle();
    // None of the refusals above posted any notification.
    EXPECT_TRUE (recorder.events.empty());

    EXPECT_EQ (manager->getMoodFile ("abc"), folder.getChildFile ("abc.mood"));
    EXPECT_EQ (manager->getMoodMetaFile ("abc"), folder.getChildFile ("abc.moodmeta"));
}

TEST_F (MoodKitManagerTest, SaveAndRestore)
{
    std::vector<std::unique_ptr<juce::XmlElement>> elements;
    manager->saveState (elements);
    ASSERT_EQ (elements.size(), 1u);
    // With no active mood, saveState still writes one element with no attributes, and loadState
    // rejects it.
    EXPECT_EQ (elements[0]->getNumAttributes(), 0);
    juce::XmlElement emptyState ("State");
    emptyState.addChildElement (elements[0].release());
    EXPECT_FALSE (manager->loadState (emptyState));

    MoodBuilder ("saved", "Saved").write (folder);
    ASSERT_NE (manager->loadMoodKitById ("saved"), nullptr);
    elements.clear();
    manager->saveState (elements);
    EXPECT_EQ (elements[0]->getStringAttribute ("ActiveKitId"), "saved");
    // The saved state holds both the id and the full path of the .mood file.
    EXPECT_EQ (elements[0]->getStringAttribute ("LocationOnDisk"), folder.getChildFile ("saved.mood").getFullPathName());
    juce::XmlElement state ("State");
    state.addChildElement (elements[0].release());

    // The folder moved on: the saved location still has the files.
    moodkit::MoodKitManager elsewhere (testing_support::makeTempFolder ("elsewhere").getFullPathName());
    // This manager's folder does not have the mood, yet loadState succeeds by using
    // LocationOnDisk.
    EXPECT_TRUE (elsewhere.loadState (state));
    EXPECT_EQ (elsewhere.getActiveMoodKit()->id, "saved");
}

TEST_F (MoodKitManagerTest, SetMoodsDirectoryRescansOnlyOnChange)
{
    // Setting the current folder again causes no rescan.
    manager->setMoodsDirectory (folder.getFullPathName());
    settle();
    EXPECT_TRUE (recorder.events.empty());
    const auto other = testing_support::makeTempFolder ("other-moods");
    manager->setMoodsDirectory (other.getFullPathName());
    EXPECT_EQ (manager->getMoodsDirectory(), other);
    settle();
    EXPECT_EQ (recorder.events, std::vector<std::string> { "scanned" });
}

TEST_F (MoodKitManagerTest, ListenersMayRemoveThemselvesWhileNotified)
{
    struct SelfRemoving : moodkit::Listener
    {
        moodkit::MoodKitManager* manager = nullptr;
        int calls = 0;
        void moodKitsScanned (const std::vector<moodkit::MoodKitInfo>&) override
        {
            ++calls;
            // Removing itself during the notification must not make the other listener skip or
            // repeat.
            manager->removeListener (this);
        }
    } a, b;
    a.manager = b.manager = manager.get();
    manager->addListener (&a);
    manager->addListener (&b);
    // The second add of a is ignored, so a is called once.
    manager->addListener (&a); // no duplicates
    manager->scan();
    settle();
    EXPECT_EQ (a.calls, 1);
    EXPECT_EQ (b.calls, 1);
    EXPECT_EQ (recorder.events, std::vector<std::string> { "scanned" });
}

TEST_F (MoodKitManagerTest, ScanAndLoadOnAnotherThreadWhileGettersRun)
{
    MoodBuilder ("one", "One").write (folder);
    MoodBuilder ("two", "Two").write (folder);

    std::atomic<bool> done { false };
    std::thread worker ([&]
    {
        // Alternating loads keep replacing the active mood while the main thread reads it.
        for (int i = 0; i < 30; ++i)
        {
            manager->scan();
            manager->loadMoodKitById (i % 2 == 0 ? "one" : "two");
        }
        done = true;
    });

    while (! done)
    {
        manager->getScannedMoodKits();
        if (const auto mood = manager->getActiveMoodKit())
        {
            // Keeping the snapshot keeps its archive open while another load replaces it.
            auto stream = mood->createForegroundArtworkStream();
            EXPECT_NE (stream, nullptr);
        }
        manager->getLastError();
        // Lets posted notifications run so that they do not pile up.
        testing_support::pumpMessages (1);
    }
    worker.join();
    settle();
    // The final scan found both moods.
    EXPECT_EQ (manager->getScannedMoodKits().size(), 2u);
}
