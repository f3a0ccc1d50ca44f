#include "foundation/Preferences.h"
#include "foundation/SharedConstants.h"
#include "online/ContentMoveRecord.h"
#include "support/ContentBuilder.h"
#include "support/SavedContent.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <map>

namespace
{
using testing_support::hiddenFiles;
using testing_support::savedLocation;

// Hidden files (staged copies) are counted apart.
testing_support::Files readFiles (const juce::File& folder)
{
    return testing_support::readFiles (folder, false);
}

// What a fresh process's libraries hold: the folders first, then "kit <id>" and "mood <id>".
juce::StringArray startAndList (const juce::File& report)
{
    juce::ChildProcess child;
    if (! child.start (juce::StringArray { TESSIVANE_MOVE_CHILD, "list", report.getFullPathName() }, 0)
        || ! child.waitForProcessToFinish (testing_support::waitLimit (60000)) || child.getExitCode() != 0)
        return {};
    juce::StringArray lines;
    lines.addLines (report.loadFileAsString());
    return lines;
}

class ContentMoveInterruption : public ::testing::Test
{
protected:
    void SetUp() override { arrange (false); }

    // With `twoMetaFiles`, a second metadata file ("kit-a copy.meta", a user's copy) declares
    // "kit-a" too, so the libraries list that set twice; it is no file of any set's.
    void arrange (bool twoMetaFiles)
    {
        oldFolder = testing_support::makeTempFolder ("downloads");
        newFolder = testing_support::makeTempFolder ("new-location");
        for (const auto* id : { "kit-a", "kit-b", "kit-c" })
            content_builder::KitBuilder (id, id).write (oldFolder);
        content_builder::MoodBuilder ("mood-a", "Mood A").write (oldFolder);
        // The new folder already holds an older "kit-a" of its own.
        content_builder::KitBuilder older ("kit-a", "Older A");
        older.meta["version"] = 0;
        older.write (newFolder);
        oldContent = readFiles (oldFolder);
        newContentBefore = readFiles (newFolder);
        userCopy = {};
        if (twoMetaFiles)
        {
            ASSERT_TRUE (oldFolder.getChildFile ("kit-a.meta").copyFileTo (oldFolder.getChildFile ("kit-a copy.meta")));
            userCopy = readFiles (oldFolder);
            for (const auto& [name, data] : oldContent)
                userCopy.erase (name);
        }
        ASSERT_TRUE (testing_support::saveLocation (oldFolder));
    }

    // Runs a move in another process and kills it once the move reaches the step.
    void moveAndKillAt (const juce::String& step, int unit)
    {
        const auto marker = testing_support::makeTempFolder ("marker").getChildFile ("reached");
        juce::ChildProcess child;
        ASSERT_TRUE (child.start (juce::StringArray { TESSIVANE_MOVE_CHILD, "move", newFolder.getFullPathName(), step,
                                                      juce::String (unit), marker.getFullPathName() },
                                  0));
        ASSERT_TRUE (testing_support::pumpUntil ([&] { return marker.existsAsFile() || ! child.isRunning(); }, 60000));
        ASSERT_TRUE (marker.existsAsFile()) << "the move ended before " << step << " (exit " << (int) child.getExitCode() << ")";
        ASSERT_TRUE (child.kill()); // SIGKILL: nothing of the process runs any more
        ASSERT_TRUE (child.waitForProcessToFinish (testing_support::waitLimit (10000)));
    }

    // Kills a move at each of its steps; after each, two fresh starts list every set in the
    // folder the settings name, with no partial or hidden copy and no record left.
    void killAtEveryStepAndStartAgain (bool twoMetaFiles)
    {
        const struct
        {
            const char* step;
            int unit;
            bool switched; // the location named the new folder before the kill
        } cases[] = {
            { "unit", 0, false },     // before anything was copied
            { "unit", 2, false },     // mid-copy: two sets copied under hidden names
            { "copied", -1, false },  // every set copied, the location not yet switched
            { "switched", -1, true }, // the location switched, the record not yet
            { "recorded", -1, true }, // the record says switched, the copies still hidden
            { "placed", -1, true },   // the copies in place, no old file gone yet
            { "removed", 1, true },   // mid-delete: two sets' old files gone
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.step) + " " + juce::String (c.unit));
            arrange (twoMetaFiles);
            moveAndKillAt (c.step, c.unit);
            if (HasFatalFailure())
                return;
            EXPECT_EQ (savedLocation(), (c.switched ? newFolder : oldFolder).getFullPathName()) << "before the next start";

            // A fresh start lists every set, in the folder the settings name; the set with two
            // metadata files twice while it is in the old folder, where the copy stays.
            const auto holder = c.switched ? newFolder : oldFolder;
            juce::StringArray sets { "kit kit-a", "kit kit-b", "kit kit-c", "mood mood-a" };
            if (twoMetaFiles && ! c.switched)
                sets.insert (0, "kit kit-a");
            auto holderContent = oldContent;
            if (! c.switched)
                holderContent.insert (userCopy.begin(), userCopy.end());
            const auto report = testing_support::makeTempFolder ("report").getChildFile ("list.txt");
            for (int start = 1; start <= 2; ++start)
            {
                SCOPED_TRACE ("start " + juce::String (start));
                auto listed = startAndList (report);
                ASSERT_EQ (listed.size(), sets.size() + 2) << listed.joinIntoString ("|");
                EXPECT_EQ (listed[0], holder.getFullPathName());
                EXPECT_EQ (listed[1], holder.getFullPathName());
                listed.removeRange (0, 2);
                listed.sort (false);
                EXPECT_EQ (listed.joinIntoString ("|"), sets.joinIntoString ("|"));
                EXPECT_EQ (savedLocation(), holder.getFullPathName());

                // Every set whole where the settings point; no copy under a hidden name; no record.
                if (! c.switched)
                    EXPECT_EQ (readFiles (newFolder), newContentBefore) << "the older set there is kept";
                EXPECT_EQ (readFiles (holder), holderContent);
                EXPECT_TRUE (hiddenFiles (newFolder).isEmpty()) << hiddenFiles (newFolder).joinIntoString (" ");
                EXPECT_FALSE (ContentMoveRecord::getDefaultFile().exists());
                EXPECT_FALSE (ContentMoveRecord::getDefaultFile().getSiblingFile ("Content Move (damaged).xml").exists());
                // The old folder: untouched before the switch, emptied of every set after it.
                if (c.switched)
                    EXPECT_EQ (readFiles (oldFolder), userCopy);
                else
                    EXPECT_EQ (readFiles (oldFolder), holderContent);
            }
        }
    }

    juce::File oldFolder, newFolder;
    std::map<juce::String, juce::MemoryBlock> oldContent, newContentBefore, userCopy;
};
} // namespace

TEST_F (ContentMoveInterruption, AKilledMoveLeavesEverySetListedAndTheNextStartsLeaveNoPartialCopy)
{
    killAtEveryStepAndStartAgain (false);
}

// Two metadata files declare one set: the listing names that set twice, and every step of the
// move still keeps a record a settling acts on.
TEST_F (ContentMoveInterruption, ALibraryThatListsASetTwiceLeavesEverySetListedWhereverTheMoveIsKilled)
{
    killAtEveryStepAndStartAgain (true);
}
