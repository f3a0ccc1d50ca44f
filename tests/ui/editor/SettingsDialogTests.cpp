/*
 * Exercises a SettingsDialog built over an AudioPluginAudioProcessor: which children each of its
 * four pages shows, its layout, how keys and the close button end its modal state, moving
 * downloads from one folder to another, and running content updates. Each test starts with the
 * saved download location on a fresh temporary "downloads" folder. Helpers feed a folder to the
 * dialog through FileBrowserComponent's testing chooser. A MoveHold pauses a move partway so the
 * test can check the disk, the setting and the libraries, or close things, while the move is in
 * flight. AlertClicker answers error alerts raised in nested modal loops, so that calls which show
 * them can return.
 */
#include "content/MoodKitManager.h"
#include "content/SampleKitManager.h"
#include "foundation/Logger.h"
#include "foundation/Preferences.h"
#include "foundation/SharedConstants.h"
#include "online/ContentMoveLock.h"
#include "online/ContentMoveRecord.h"
#include "online/ContentUpdaterSubsystem.h"
#include "online/MoveKitsTask.h"
#include "online/VersionUpdater.h"
#include "processor/AudioPluginAudioProcessor.h"
#include "support/ContentBuilder.h"
#include "support/ContentService.h"
#include "support/ImmutableFlag.h"
#include "support/MoveHold.h"
#include "support/SavedContent.h"
#include "support/TestEnvironment.h"
#include "ui/editor/AlertDialog.h"
#include "ui/editor/CustomLookAndFeel.h"
#include "ui/editor/SettingsDialog.h"
#include "ui/editor/SettingsDropdownMenu.h"
#include "XServerReadBack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <sys/mount.h>
#include <thread>

namespace
{
using Page = SettingsDialog::Page;

// Collects every error message the processor's logger reports while it is registered. Tests add it
// just after open() and remove it before the processor goes, so the entries belong to one dialog's
// run.
struct LogRecorder : Logger::Listener
{
    std::vector<Logger::ErrorMessage> entries;
    void onErrorMessage (const Logger::ErrorMessage& m) override { entries.push_back (m); }
    bool has (const std::string& message) const
    {
        // True if any recorded entry's message text equals the string exactly; the context,
        // severity and content fields play no part in the match.
        return std::any_of (entries.begin(), entries.end(), [&] (const auto& e) { return e.message == message; });
    }
};

// Counts announcements of new content and completed updates from ContentUpdaterSubsystem. The
// tests compare updated with 0 or 1, to tell whether an update reached its end.
struct UpdateEvents : ContentUpdaterSubsystem::Listener
{
    int announced = 0;
    int updated = 0;
    void newContentAvailable (const ContentUpdaterSubsystem::ContentUpdateInfo&) override { ++announced; }
    void contentWasUpdated() override { ++updated; }
};

// Dismisses every alert that appears in a nested modal loop and remembers what it said.
class AlertClicker : private juce::Timer
{
public:
    // Polls every 20 ms on the message thread, so it acts only while messages are pumped: inside a
    // nested modal loop, pumpUntil or pumpMessages.
    AlertClicker() { startTimer (20); }
    ~AlertClicker() override { stopTimer(); }

    // Title comes from the alert's Label child and message from its TextEditor child. If there are
    // several, the last one among the direct children wins.
    struct Seen
    {
        juce::String title, message;
    };
    std::vector<Seen> seen;

private:
    // Acts only when the topmost modal component is a DialogWindow whose content is an
    // AlertDialog; any other case waits for the next tick.
    void timerCallback() override
    {
        auto* modal = juce::Component::getCurrentlyModalComponent (0);
        if (modal == nullptr)
            return;
        auto* window = dynamic_cast<juce::DialogWindow*> (modal);
        if (window == nullptr)
            return;
        auto* alert = dynamic_cast<AlertDialog*> (window->getContentComponent());
        if (alert == nullptr)
            return;

        Seen entry;
        juce::Button* button = nullptr;
        // Only direct children are looked at, and the last Button found is the one clicked; an
        // alert with no button is left up.
        for (auto* child : alert->getChildren())
        {
            if (auto* label = dynamic_cast<juce::Label*> (child))
                entry.title = label->getText();
            else if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
                entry.message = editor->getText();
            else if (auto* b = dynamic_cast<juce::Button*> (child))
                button = b;
        }
        // Once a click has been made, an alert whose message matches the last recorded one is
        // neither recorded nor clicked again. A window still modal for a tick after its click is
        // not counted twice, and neither is a repeat of the same message.
        if (button == nullptr || (! seen.empty() && seen.back().message == entry.message && clicked))
            return;
        seen.push_back (entry);
        clicked = true;
        // The click dismisses the alert, which ends its modal loop and lets the code that raised
        // it carry on.
        button->triggerClick();
    }

    bool clicked = false;
};

// Reads the location from the settings object this process holds. It is set against savedLocation,
// which the tests use for what was stored.
juce::String settingsLocation()
{
    return Preferences::getInstance()->getUserSettings()->getValue (SettingsKeys::downloadLocation);
}

using testing_support::savedLocation;

// ASSERT_TRUE inside this void helper returns only from the helper; the calling test goes on after
// a failed save.
void storeLocation (const juce::File& folder)
{
    // Over what the file holds now: a location set over an older one is not saved.
    auto* settings = Preferences::getInstance()->getUserSettings();
    settings->refresh();
    settings->setValue (SettingsKeys::downloadLocation, folder.getFullPathName());
    // saveIfNeeded is false when the settings file cannot be written, as when a directory stands
    // in its place.
    ASSERT_TRUE (settings->saveIfNeeded());
}

// Maps each regular file directly in the folder to its bytes; subfolders and their contents are
// skipped. Two snapshots compare equal only when they have the same names with byte-for-byte equal
// contents. This is the before and after check of every move test.
std::map<juce::String, juce::MemoryBlock> readAll (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> files;
    // Not recursive: the directories that block() makes in the new folder never show up here.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        juce::MemoryBlock data;
        entry.getFile().loadFileAsData (data);
        files[entry.getFile().getFileName()] = data;
    }
    return files;
}

class SettingsDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The shared content service must already be up; nothing else in the fixture works without
        // it.
        ASSERT_TRUE (service.isRunning());
        // A test of another suite run before in this process may have pointed them elsewhere.
        service.pointSettingsHere();
        // Every test starts with the saved location on this test's own empty old folder.
        storeLocation (oldFolder);
    }

    // The dialog is constructed from a reference to the processor, so it is destroyed first. The
    // testing hooks are cleared so the next test gets the real chooser and free-space query. The
    // pump lets callbacks queued by the last steps run here rather than in the next test.
    void TearDown() override
    {
        dialog.reset();
        processor.reset();
        FileBrowserComponent::setChooserForTesting ({});
        MoveConfirmationComponent::setFreeSpaceQueryForTesting ({});
        testing_support::pumpMessages (20);
    }

    // Two kits and one mood. Judging by the names block() uses, each set is two files, which gives
    // the six files the move test expects.
    void writeContent (const juce::File& folder)
    {
        content_builder::KitBuilder ("kit-a", "Kit A").write (folder);
        content_builder::KitBuilder ("kit-b", "Kit B").write (folder);
        content_builder::MoodBuilder ("mood-a", "Mood A").write (folder);
    }

    // Creates a new processor and a dialog over it. The dialog picks up the location saved at that
    // moment, which is why tests store or reset folders before calling this.
    void open()
    {
        processor = std::make_unique<AudioPluginAudioProcessor>();
        dialog = std::make_unique<SettingsDialog> (*processor, versionUpdater);
    }

    // The chooser returns the folder whatever the start folder is, and stays installed until the
    // next choose or TearDown. Choosing a folder other than the content's one brings the dialog to
    // confirmMove; choosing the content's own folder leaves it on main.
    void choose (const juce::File& folder)
    {
        FileBrowserComponent::setChooserForTesting ([folder] (const juce::File&) { return std::optional<juce::File> (folder); });
        dialog->fileBrowser.browse();
    }

    // An empty optional is how a cancelled chooser answers.
    void chooseCancelled()
    {
        FileBrowserComponent::setChooserForTesting ([] (const juce::File&) { return std::optional<juce::File>(); });
        dialog->fileBrowser.browse();
    }

    // Used by tests that loop. Both folders are emptied and recreated, so later writes and blocks
    // have a directory, and the location is saved again because an earlier round may have moved
    // it.
    void resetFolders()
    {
        for (auto* folder : { &oldFolder, &newFolder })
        {
            folder->deleteRecursively();
            folder->createDirectory();
        }
        storeLocation (oldFolder);
    }

    // Tests run as root, so permissions would not stop a move: a folder with something in it
    // where a file should go in the new folder does.
    void block (const char* name)
    {
        // A file cannot replace a directory of the same name, and a directory with something in it
        // cannot be removed as if it were a file. So the copy of that one file fails.
        newFolder.getChildFile (name).createDirectory();
        newFolder.getChildFile (name).getChildFile ("occupied").create();
    }

    // A move to the new folder, started from a dialog that goes once the move is held.
    bool startHeldMoveWithoutItsDialog (const testing_support::MoveHold& hold)
    {
        // The move runs on after the dialog is reset, with the processor and its content mover
        // still alive. Returns false if the move never reached the hold.
        open();
        choose (newFolder);
        dialog->moveConfirmation.onContinue();
        const bool held = hold.waitUntilHolding();
        dialog.reset();
        return held;
    }

    // The instance's two libraries point at the folder and list what it holds.
    void expectLibrariesList (const juce::File& folder, size_t kits, size_t moods)
    {
        // Checks the processor's own libraries. Both must point at the folder and list what they
        // scanned there: for writeContent's output, that is 2 kits and 1 mood.
        auto& kitLibrary = processor->getSampleKitManager();
        auto& moodLibrary = processor->getMoodKitManager();
        EXPECT_EQ (kitLibrary.getKitsDirectory(), folder);
        EXPECT_EQ (moodLibrary.getMoodsDirectory(), folder);
        EXPECT_EQ (kitLibrary.getScannedKits().size(), kits);
        EXPECT_EQ (moodLibrary.getScannedMoodKits().size(), moods);
    }

    // A move or an update runs to its end first: on a busy machine under the sanitizers that can
    // take many seconds (an update downloaded and installed a set in more than ten).
    bool waitForMain() { return testing_support::pumpUntil ([this] { return dialog->getPage() == Page::main; }, 60000); }

    // "Continue" on the confirmation page for a move that is refused once it has run: the
    // dialog is back on its main page with one error alert, whose message this answers.
    juce::String continueToRefusal()
    {
        // The clicker exists before onContinue, so an alert raised during that call, even in a
        // nested loop, is answered.
        AlertClicker alerts;
        dialog->moveConfirmation.onContinue();
        if (! testing_support::pumpUntil ([&] { return ! alerts.seen.empty() && dialog->getPage() == Page::main; }, 10000))
        {
            ADD_FAILURE() << "no refusal";
            return {};
        }
        // The extra pumping gives a second alert, if any, time to appear before the count of one
        // is checked.
        testing_support::pumpMessages (50);
        EXPECT_EQ (alerts.seen.size(), 1u);
        EXPECT_EQ (alerts.seen[0].title, "Error");
        return alerts.seen[0].message;
    }

    std::vector<std::string> scannedKitIds (const juce::File& folder)
    {
        // A separate manager over the processor's task context scans the folder afresh. It is
        // independent of the processor's own libraries, which expectLibrariesList checks.
        samplekit::SampleKitManager kits (processor->taskContext, folder.getFullPathName());
        kits.scan();
        std::vector<std::string> ids;
        for (const auto& kit : kits.getScannedKits())
            ids.push_back (kit.id);
        // Sorted so that the scan order has no effect when two folders are compared.
        std::sort (ids.begin(), ids.end());
        return ids;
    }

    // One content service is shared by the whole process. SetUp points the settings back at it
    // because other suites may have moved them.
    testing_support::ContentService& service = testing_support::ContentService::shared();
    // Each fixture instance makes its own temporary folders, so tests never see each other's
    // files.
    juce::File oldFolder = testing_support::makeTempFolder ("downloads");
    juce::File newFolder = testing_support::makeTempFolder ("new-location");
    VersionUpdater versionUpdater { "http://127.0.0.1:9/version.json" };
    // Declared before dialog, so when the fixture is destroyed the dialog goes before the
    // processor it was built over.
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    std::unique_ptr<SettingsDialog> dialog;
};
} // namespace

//==============================================================================
TEST_F (SettingsDialogTest, EachPageShowsAndEnablesItsChildren)
{
    open();
    auto& d = *dialog;

    // One row per page: which groups of children are visible. For close and the field, the row
    // also says whether they are enabled.
    struct Row
    {
        Page page;
        bool titles, close, field, mainRows, confirmation, moving, updating;
    };
    // Moving and updating show only their own progress view. Main and confirmMove keep the titles,
    // the cross and the field, and differ in the rows below them.
    const Row rows[] = {
        { Page::main, true, true, true, true, false, false, false },
        { Page::confirmMove, true, true, true, false, true, false, false },
        { Page::moving, false, false, false, false, false, true, false },
        { Page::updating, false, false, false, false, false, false, true },
    };

    for (const auto& row : rows)
    {
        // On failure, the page's enum value is printed next to the message.
        SCOPED_TRACE ((int) row.page);
        d.setPage (row.page);
        EXPECT_EQ (d.titleLabel.isVisible(), row.titles);
        EXPECT_EQ (d.sectionLabel.isVisible(), row.titles);
        EXPECT_EQ (d.closeButton.isVisible(), row.close);
        EXPECT_EQ (d.closeButton.isEnabled(), row.close);
        EXPECT_EQ (d.fileBrowser.isVisible(), row.field);
        EXPECT_EQ (d.fileBrowser.isEnabled(), row.field);
        // Only the confirmation page highlights the field.
        EXPECT_EQ (d.fileBrowser.isHighlighted(), row.page == Page::confirmMove);
        EXPECT_EQ (d.descriptionEditor.isVisible(), row.mainRows);
        EXPECT_EQ (d.contentDetails.isVisible(), row.mainRows);
        EXPECT_EQ (d.pluginDetails.isVisible(), row.mainRows);
        EXPECT_EQ (d.moveConfirmation.isVisible(), row.confirmation);
        EXPECT_EQ (d.movingProgress.isVisible(), row.moving);
        EXPECT_EQ (d.updatingProgress.isVisible(), row.updating);
        // Every page other than main shows the move heading, including updating.
        EXPECT_EQ (d.sectionLabel.getText(), row.page == Page::main ? "Download location" : "Move downloads to new location");
    }
}

TEST_F (SettingsDialogTest, LaysOutItsPagesAt548By514)
{
    open();
    auto& d = *dialog;
    // Every page is laid out inside this 548 by 514 area.
    EXPECT_EQ (d.getWidth(), 548);
    EXPECT_EQ (d.getHeight(), 514);
    EXPECT_EQ (d.titleLabel.getText(), "Settings");

    // 498 + 50 = 548, so the cross sits flush in the top-right corner. The labels and the field
    // are 488 wide: 548 less 30 on each side.
    EXPECT_EQ (d.closeButton.getBounds(), juce::Rectangle<int> (498, 0, 50, 50));
    EXPECT_EQ (d.titleLabel.getBounds(), juce::Rectangle<int> (30, 30, 488, 26));
    EXPECT_EQ (d.sectionLabel.getBounds(), juce::Rectangle<int> (30, 86, 488, 26));
    EXPECT_EQ (d.fileBrowser.getBounds(), juce::Rectangle<int> (30, 127, 488, 48));

    // Main: the explanation as tall as its text, no update row, the plug-in row 40 below.
    EXPECT_EQ (d.descriptionEditor.getBounds().getPosition(), juce::Point<int> (30, 190));
    // The rows below the field are 483 wide, 5 narrower than the labels above.
    EXPECT_EQ (d.descriptionEditor.getWidth(), 483);
    EXPECT_EQ (d.descriptionEditor.getHeight(), d.descriptionEditor.getTextHeight());
    EXPECT_GT (d.descriptionEditor.getHeight(), 40);
    // With no update announced, the content row takes no height. The update test sees 30 once one
    // is announced.
    EXPECT_EQ (d.contentDetails.getHeight(), 0);
    EXPECT_EQ (d.pluginDetails.getBounds(),
               juce::Rectangle<int> (30, d.descriptionEditor.getBottom() + 40, 483, 51));

    d.setPage (Page::confirmMove);
    // 190 + 294 = 484, which leaves 30 to the bottom edge at 514, the same margin as at the top.
    EXPECT_EQ (d.moveConfirmation.getBounds(), juce::Rectangle<int> (30, 190, 483, 294));

    d.setPage (Page::moving);
    // The progress view covers the whole dialog.
    EXPECT_EQ (d.movingProgress.getBounds(), d.getLocalBounds());
    // The spinner's centre is at 226 + 47.5 = 273.5, against the dialog's centre at 274. The title
    // and the bar run from 100 to 448, which leaves 100 on each side.
    EXPECT_EQ (d.movingProgress.spinner.getBounds(), juce::Rectangle<int> (226, 168, 95, 95));
    EXPECT_EQ (d.movingProgress.titleLabel.getBounds(), juce::Rectangle<int> (100, 295, 348, 21));
    EXPECT_EQ (d.movingProgress.progressBar.getBounds(), juce::Rectangle<int> (100, 340, 348, 6));
    EXPECT_EQ (d.movingProgress.titleLabel.getText(), "Moving downloads...");

    d.setPage (Page::updating);
    EXPECT_EQ (d.updatingProgress.getBounds(), d.getLocalBounds());
    EXPECT_EQ (d.updatingProgress.titleLabel.getText(), "Updating your sets...");
}

TEST_F (SettingsDialogTest, EscapeAndTheCrossCloseOnlyOnTheDialogPages)
{
    open();
    // A window that is not on the desktop still carries the modal state the dialog ends.
    juce::DialogWindow window ({}, juce::Colours::white, false, false);
    // The window does not own the dialog. Its content is cleared at the end so that the fixture
    // alone deletes the dialog.
    window.setContentNonOwned (dialog.get(), true);

    const juce::ModifierKeys modifiers[] = { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier,
                                             juce::ModifierKeys::altModifier, juce::ModifierKeys::commandModifier };

    for (auto page : { Page::main, Page::confirmMove, Page::moving, Page::updating })
    {
        SCOPED_TRACE ((int) page);
        // Only main and confirmMove may be closed; moving and updating must stay up until their
        // work ends.
        const auto closes = page == Page::main || page == Page::confirmMove;
        dialog->setPage (page);

        // Escape with Shift, Ctrl, Alt or Command is not consumed on any page, and the window
        // stays modal.
        for (auto modifier : modifiers)
        {
            window.enterModalState (false);
            EXPECT_FALSE (dialog->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, modifier, 0)));
            EXPECT_TRUE (window.isCurrentlyModal (false));
            window.exitModalState (0);
        }

        window.enterModalState (false);
        // Keys other than Escape are passed on.
        EXPECT_FALSE (dialog->keyPressed (juce::KeyPress ('a')));
        // Plain Escape is consumed exactly when the page may close, and then it ends the modal
        // state.
        EXPECT_EQ (dialog->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)), closes);
        EXPECT_EQ (window.isCurrentlyModal (false), ! closes);
        window.exitModalState (0);
        // The window is made visible so that the cross's close can be seen to hide it (next
        // check).
        window.setVisible (true);

        window.enterModalState (false);
        // The cross ends the modal state and hides the window on the same pages as Escape, and
        // does nothing on the others.
        dialog->buttonClicked (&dialog->closeButton);
        EXPECT_EQ (window.isCurrentlyModal (false), ! closes);
        EXPECT_EQ (window.isVisible(), ! closes);
        window.exitModalState (0);
    }
    window.clearContentComponent();
}

TEST_F (SettingsDialogTest, AMoveTakesEveryFileAlongAndSavesTheNewLocation)
{
    writeContent (oldFolder);
    const auto before = readAll (oldFolder);
    // Six files from writeContent's two kits and one mood.
    ASSERT_EQ (before.size(), 6u);
    // The sum of all six file sizes is the number the confirmation page must report as required.
    juce::int64 total = 0;
    for (const auto& [name, data] : before)
        total += (juce::int64) data.getSize();

    open();
    const auto kitsBefore = scannedKitIds (oldFolder);
    ASSERT_EQ (kitsBefore.size(), 2u);
    EXPECT_EQ (dialog->getDownloadLocation(), oldFolder.getFullPathName());

    choose (newFolder);
    ASSERT_EQ (dialog->getPage(), Page::confirmMove);
    EXPECT_EQ (dialog->fileBrowser.getPath(), newFolder.getFullPathName());
    // The confirmation counts every file in the old folder, and its byte total matches the sum
    // above.
    EXPECT_EQ (dialog->moveConfirmation.getFilesToMove().size(), 6);
    EXPECT_EQ (dialog->moveConfirmation.getRequiredBytes(), total);
    EXPECT_TRUE (dialog->moveConfirmation.getAvailableBytes() > total);
    // The shown text uses formatByteSize of that total, so both are worked out the same way.
    EXPECT_TRUE (dialog->moveConfirmation.messageEditor.getText().contains ("Required space: " + formatByteSize (total)));
    EXPECT_TRUE (dialog->moveConfirmation.continueButton.isEnabled());
    EXPECT_EQ (dialog->fileBrowser.getHighlightColour(), juce::Colour (0xFF28A2A2));

    {
        // While the sets are being copied, the old folder and the setting stay as they were.
        testing_support::MoveHold hold (2);
        dialog->moveConfirmation.onContinue();
        // The page switches to moving within onContinue itself.
        EXPECT_EQ (dialog->getPage(), Page::moving);
        ASSERT_TRUE (hold.waitUntilHolding());
        EXPECT_EQ (savedLocation(), oldFolder.getFullPathName());
        EXPECT_EQ (readAll (oldFolder), before);
        expectLibrariesList (oldFolder, 2, 1);
    }
    // Up to 60 s for the rest of the copy, the switch of location and the return to main.
    ASSERT_TRUE (waitForMain());

    EXPECT_EQ (readAll (newFolder), before);
    // No regular file is left in the old folder once the move has finished.
    EXPECT_TRUE (readAll (oldFolder).empty());
    EXPECT_EQ (dialog->getDownloadLocation(), newFolder.getFullPathName());
    EXPECT_EQ (savedLocation(), newFolder.getFullPathName());
    // The bar ends full.
    EXPECT_EQ (dialog->movingProgress.getProgress(), 1.0);
    // The same kit ids are scanned from the new folder as from the old one before the move.
    EXPECT_EQ (scannedKitIds (newFolder), kitsBefore);

    // A fresh mood manager confirms that the mood arrived whole enough to be scanned.
    moodkit::MoodKitManager moods (newFolder.getFullPathName());
    moods.scan();
    ASSERT_EQ (moods.getScannedMoodKits().size(), 1u);

    // The instance's libraries followed the content when the move ended.
    expectLibrariesList (newFolder, 2, 1);
}

TEST_F (SettingsDialogTest, WithNothingDownloadedAFolderChosenIsSavedAndEveryInstanceFollows)
{
    open();
    // A second instance exists before the choice, to show that a saved location reaches instances
    // other than the dialog's.
    auto other = std::make_unique<AudioPluginAudioProcessor>();
    choose (newFolder);
    ASSERT_EQ (dialog->getPage(), Page::confirmMove);
    // With no files, the required space is reported as zero and Continue stays enabled.
    EXPECT_TRUE (dialog->moveConfirmation.messageEditor.getText().contains ("Required space: 0 bytes"));
    EXPECT_TRUE (dialog->moveConfirmation.continueButton.isEnabled());

    AlertClicker alerts;
    dialog->moveConfirmation.onContinue();
    ASSERT_TRUE (waitForMain());
    // A long pump gives any late alert time to show before the check that none came.
    testing_support::pumpMessages (200);

    // Google Test streams the message only on failure, so seen[0] is read only when there is an
    // alert.
    EXPECT_TRUE (alerts.seen.empty()) << alerts.seen[0].message;
    EXPECT_EQ (dialog->getDownloadLocation(), newFolder.getFullPathName());
    EXPECT_EQ (dialog->fileBrowser.getPath(), newFolder.getFullPathName());
    EXPECT_EQ (savedLocation(), newFolder.getFullPathName());
    expectLibrariesList (newFolder, 0, 0);
    // The other instance's libraries follow the new location too.
    EXPECT_EQ (other->getSampleKitManager().getKitsDirectory(), newFolder);
    EXPECT_EQ (other->getMoodKitManager().getMoodsDirectory(), newFolder);

    // What arrives there from now on is listed.
    writeContent (newFolder);
    // Files written after the switch are listed by the other instance within 10 s, without a
    // rescan called by the test.
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return other->getSampleKitManager().getScannedKits().size() == 2u; }, 10000));
    // Both the dialog and the second instance go before TearDown resets the fixture's processor.
    dialog.reset();
    other.reset();
}

TEST_F (SettingsDialogTest, AMoveInAnotherWindowIsNamedAndNothingStarts)
{
    writeContent (oldFolder);
    const auto before = readAll (oldFolder);
    open();
    choose (newFolder);
    ASSERT_EQ (dialog->getPage(), Page::confirmMove);

    // Another process moves: its lock object stands in for it (each object is its own holder).
    ContentMoveLock otherWindow (ContentMoveLock::getDefaultFile());
    // True means this object now holds the lock, so the dialog's own attempt must find it taken.
    ASSERT_TRUE (otherWindow.tryEnterMove());
    {
        AlertClicker alerts;
        dialog->moveConfirmation.onContinue();
        // The alert may come after onContinue has returned, so the test pumps until the clicker
        // has seen it.
        ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! alerts.seen.empty(); }, 10000));
        testing_support::pumpMessages (100);
        EXPECT_EQ (alerts.seen[0].title, "Error");
        EXPECT_EQ (alerts.seen[0].message, "Another window is moving your downloads. Please try again once it has finished.");
    }
    // The dialog stays on the confirmation page so the move can be tried again.
    EXPECT_EQ (dialog->getPage(), Page::confirmMove);
    EXPECT_EQ (readAll (oldFolder), before);
    EXPECT_TRUE (readAll (newFolder).empty());
    EXPECT_EQ (savedLocation(), oldFolder.getFullPathName());

    // Once it has finished, the move goes ahead.
    otherWindow.exit();
    dialog->moveConfirmation.onContinue();
    ASSERT_TRUE (waitForMain());
    EXPECT_EQ (readAll (newFolder), before);
    EXPECT_EQ (savedLocation(), newFolder.getFullPathName());
}

// A lock file that cannot be used (a folder in its place) is no other window's move: the alert
// names the file, the system's reason and what to check, and nothing starts.
TEST_F (SettingsDialogTest, ALockFileThatCannotBeUsedIsNamedAndNothingStarts)
{
    writeContent (oldFolder);
    const auto before = readAll (oldFolder);
    const auto lockFile = ContentMoveLock::getDefaultFile();
    // Whatever stood at the lock path is removed and a directory put there, so that opening the
    // lock file fails.
    lockFile.deleteFile();
    ASSERT_TRUE (lockFile.createDirectory());
    open();
    choose (newFolder);
    ASSERT_EQ (dialog->getPage(), Page::confirmMove);
    {
        AlertClicker alerts;
        dialog->moveConfirmation.onContinue();
        ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! alerts.seen.empty(); }, 10000));
        testing_support::pumpMessages (100);
        EXPECT_EQ (alerts.seen[0].title, "Error");
        // The expected message carries the lock path, the system's reason for the failed open and
        // the folder to check.
        EXPECT_EQ (alerts.seen[0].message, "Could not move your downloads: cannot open " + lockFile.getFullPathName()
                                               + ": Is a directory. Please check that the folder "
                                               + lockFile.getParentDirectory().getFullPathName()
                                               + " and the file \"Content Move.lock\" in it belong to you and can be written to.");
    }
    EXPECT_EQ (dialog->getPage(), Page::confirmMove);
    EXPECT_EQ (readAll (oldFolder), before);
    EXPECT_TRUE (readAll (newFolder).empty());
    EXPECT_EQ (savedLocation(), oldFolder.getFullPathName());

    // Once the directory is gone, the lock can be taken and the move runs.
    ASSERT_TRUE (lockFile.deleteRecursively());
    dialog->moveConfirmation.onContinue();
    ASSERT_TRUE (waitForMain());
    EXPECT_EQ (readAll (newFolder), before);
    EXPECT_EQ (savedLocation(), newFolder.getFullPathName());
}

// A folder nothing can be written to is refused, with no downloads as with some: the old
// location stays, where every later download can still go. Tests run as root, whom permission
// bits do not stop: an immutable folder does.
TEST_F (SettingsDialogTest, AFolderNothingCanBeWrittenToIsRefusedForAnEmptyLibraryAsForAFullOne)
{
    // Two rounds: with nothing downloaded, then with downloads. The same refusal is expected in
    // both.
    for (const auto withContent : { false, true })
    {
        SCOPED_TRACE (withContent ? "with downloads" : "with nothing downloaded");
        resetFolders();
        if (withContent)
            writeContent (oldFolder);
        const auto before = readAll (oldFolder);
        // Marks the new folder immutable, which stops even root from writing into it.
        testing_support::ImmutableFlag readOnly (newFolder);
        if (! readOnly.isSet())
        {
            std::cout << "[ note ] no immutable flag here (" << readOnly.whyNot() << "): test left out\n";
            // Returning here ends the whole test, including any round still to come, and counts as
            // a pass.
            return;
        }

        open();
        choose (newFolder);
        ASSERT_EQ (dialog->getPage(), Page::confirmMove);
        // The folder is refused by its system reason, and the message says where the downloads
        // are.
        EXPECT_EQ (continueToRefusal(), "Could not move your downloads: nothing can be written to " + newFolder.getFullPathName()
                                            + " (Operation not permitted). All of your downloads are still in "
                                            + oldFolder.getFullPathName() + ".");
        EXPECT_EQ (savedLocation(), oldFolder.getFullPathName());
        EXPECT_EQ (dialog->getDownloadLocation(), oldFolder.getFullPathName());
        // After the refusal, the field shows the old folder again.
        EXPECT_EQ (dialog->fileBrowser.getPath(), oldFolder.getFullPathName());
        // Runs what the dropdown menu does once a dialog closes. The libraries are checked after
        // that, as they would be after a real close.
        SettingsDropdownMenu::makeDialogClosedAction (*processor)();
        expectLibrariesList (oldFolder, withContent ? 2 : 0, withContent ? 1 : 0);
        EXPECT_EQ (readAll (oldFolder), before);
        // Dialog first, then processor, before the next round opens new ones.
        dialog.reset();
        processor.reset();
    }
}

TEST_F (SettingsDialogTest, AnUndoWhoseSaveFailsKeepsTheProcessAndItsLibrariesOnTheFolderThatHoldsTheSets)
{
    // The location switched; then the new folder goes before the copies take their names, and
    // the settings file can no longer be written, so the location cannot be put back.
    writeContent (oldFolder);
    const auto before = readAll (oldFolder);
    // The settings file is moved aside to a temporary place so it can be put back later in the
    // test.
    const auto settingsFile = Preferences::getUserSettingsFile();
    const auto keptSettings = testing_support::makeTempFolder ("kept").getChildFile ("settings");
    open();
    LogRecorder log;
    processor->logger.addListener (&log);
    choose (newFolder);
    // The hook runs at each step of the move task and acts only at the recorded step. There it
    // takes the new folder away and puts a directory with a file in it where the settings file
    // goes.
    MoveKits::Task::setStepHookForTesting ([&] (MoveKits::Task::Step step, int)
    {
        if (step != MoveKits::Task::Step::recorded)
            return;
        newFolder.deleteRecursively();
        settingsFile.moveFileTo (keptSettings);
        settingsFile.createDirectory();
        settingsFile.getChildFile ("occupied").create();
    });

    AlertClicker alerts;
    dialog->moveConfirmation.onContinue();
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! alerts.seen.empty() && dialog->getPage() == Page::main; }, 10000));
    // The hook is cleared as soon as the refusal is seen, so a later move task does not trigger
    // it.
    MoveKits::Task::setStepHookForTesting ({});
    ASSERT_EQ (alerts.seen.size(), 1u);
    // Only the message's ending is fixed; on failure the whole message is printed.
    EXPECT_TRUE (alerts.seen[0].message.endsWith ("All of your downloads are still in " + oldFolder.getFullPathName() + "."))
        << alerts.seen[0].message;

    // The process keeps the old folder, and so do its libraries once the dialog has closed.
    EXPECT_EQ (settingsLocation(), oldFolder.getFullPathName());
    EXPECT_EQ (dialog->getDownloadLocation(), oldFolder.getFullPathName());
    SettingsDropdownMenu::makeDialogClosedAction (*processor)();
    expectLibrariesList (oldFolder, 2, 1);
    EXPECT_EQ (readAll (oldFolder), before);
    // The record file still exists, since the process could not write the old location back.
    EXPECT_TRUE (ContentMoveRecord::getDefaultFile().existsAsFile()) << "the undo is not finished on disk";
    // The process logs that the interrupted move is not settled, within 5 s.
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return log.has ("Interrupted move not settled"); }, 5000));

    // The settings file can be written again: the record is settled, back to the old folder.
    ASSERT_TRUE (settingsFile.deleteRecursively());
    ASSERT_TRUE (keptSettings.moveFileTo (settingsFile));
    // Settling is retried without any call from the test, and within 10 s it logs the undo.
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return log.has ("Interrupted move undone"); }, 10000));
    // The record is removed once the location is written back.
    EXPECT_FALSE (ContentMoveRecord::getDefaultFile().exists());
    EXPECT_EQ (savedLocation(), oldFolder.getFullPathName());
    expectLibrariesList (oldFolder, 2, 1);
    EXPECT_EQ (readAll (oldFolder), before);
    processor->logger.removeListener (&log);
}

TEST_F (SettingsDialogTest, TheFolderTheContentLiesInStartsNoMove)
{
    writeContent (oldFolder);
    const auto before = readAll (oldFolder);
    const auto link = testing_support::makeTempFolder ("links").getChildFile ("downloads-link");
    // The link names the old folder by another path.
    ASSERT_TRUE (oldFolder.createSymbolicLink (link, true));

    struct Case
    {
        const char* name;
        juce::String path;
    };
    // Each case reaches the old folder by a different path: trailing slash, "..", symlink and,
    // where allowed, a bind mount. None of them must count as a new place.
    std::vector<Case> cases = {
        { "same path", oldFolder.getFullPathName() },
        { "trailing slash", oldFolder.getFullPathName() + "/" },
        { "dot-dot", oldFolder.getFullPathName() + "/../" + oldFolder.getFileName() },
        { "symlink", link.getFullPathName() },
    };

    // A bind mount where the machine allows one.
    const auto mountPoint = testing_support::makeTempFolder ("bind");
    // A bind mount needs privileges; on failure bound is false and that case is skipped.
    const auto bound = ::mount (oldFolder.getFullPathName().toRawUTF8(), mountPoint.getFullPathName().toRawUTF8(),
                                nullptr, MS_BIND, nullptr) == 0;
    if (bound)
        cases.push_back ({ "bind mount", mountPoint.getFullPathName() });

    open();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const juce::File chosen (c.path);

        // From the main page, and after another folder was confirmed first.
        choose (chosen);
        // Choosing the content's own folder leaves the dialog on main and shows the old folder's
        // path.
        EXPECT_EQ (dialog->getPage(), Page::main);
        EXPECT_EQ (dialog->fileBrowser.getPath(), oldFolder.getFullPathName());

        // From the confirmation page, choosing the same folder again returns to main as well.
        choose (newFolder);
        ASSERT_EQ (dialog->getPage(), Page::confirmMove);
        choose (chosen);
        EXPECT_EQ (dialog->getPage(), Page::main);
        EXPECT_EQ (dialog->fileBrowser.getPath(), oldFolder.getFullPathName());

        // "Continue" with the field pointing back at the content's folder.
        choose (newFolder);
        // The field is changed after confirmMove was reached. Continue then reads the path at that
        // moment and, seeing the old folder, starts nothing.
        dialog->fileBrowser.setPath (c.path);
        dialog->moveConfirmation.onContinue();
        EXPECT_EQ (dialog->getPage(), Page::main);
        EXPECT_EQ (dialog->fileBrowser.getPath(), oldFolder.getFullPathName());
        // Pumping lets any work queued by Continue run before the disk and the setting are
        // checked.
        testing_support::pumpMessages (50);

        EXPECT_EQ (readAll (oldFolder), before);
        EXPECT_EQ (settingsLocation(), oldFolder.getFullPathName());
        EXPECT_EQ (dialog->getDownloadLocation(), oldFolder.getFullPathName());
    }

    // The mount made above is removed again, so it does not outlive the test.
    if (bound)
        ::umount (mountPoint.getFullPathName().toRawUTF8());
    else
        std::cout << "[ note ] no bind mount on this machine: that case was left out\n";
}

TEST_F (SettingsDialogTest, CancelAndACancelledChooserLeaveTheLocationAsItWas)
{
    writeContent (oldFolder);
    open();

    // A cancelled chooser leaves the dialog on main.
    chooseCancelled();
    EXPECT_EQ (dialog->getPage(), Page::main);

    choose (newFolder);
    ASSERT_EQ (dialog->getPage(), Page::confirmMove);
    // Cancel from the confirmation returns to main with the old path back in the field, and writes
    // nothing.
    dialog->moveConfirmation.onCancel();
    EXPECT_EQ (dialog->getPage(), Page::main);
    EXPECT_EQ (dialog->fileBrowser.getPath(), oldFolder.getFullPathName());
    EXPECT_EQ (settingsLocation(), oldFolder.getFullPathName());
    EXPECT_EQ (readAll (newFolder).size(), 0u);
}

TEST_F (SettingsDialogTest, ABlockedSetKeepsAllContentWholeAndListedInTheOldFolder)
{
    // Blocked: every target, one set's ".kit", or only the second file of a set (its ".kit"
    // has been copied by then, and the copy must go again).
    const struct
    {
        std::vector<const char*> blocked;
        // The set named in the refusal. When every target is blocked, only kit-a's two files are
        // named.
        const char* named;
    } cases[] = { { { "kit-a.kit", "kit-a.meta", "kit-b.kit", "kit-b.meta", "mood-a.mood", "mood-a.moodmeta" }, "kit-a.kit, kit-a.meta" },
                  { { "kit-a.kit" }, "kit-a.kit, kit-a.meta" },
                  { { "kit-b.meta" }, "kit-b.kit, kit-b.meta" } };
    for (const auto& c : cases)
    {
        // Each case starts from clean folders with the old location saved.
        resetFolders();
        writeContent (oldFolder);
        const auto before = readAll (oldFolder);
        // The targets are blocked before the dialog opens, so the free-space figures on the
        // confirmation page are worked out with the blocks already there.
        for (auto* name : c.blocked)
            block (name);

        open();
        LogRecorder log;
        processor->logger.addListener (&log);
        choose (newFolder);
        ASSERT_EQ (dialog->getPage(), Page::confirmMove);

        EXPECT_EQ (continueToRefusal(), "Could not move " + juce::String (c.named) + ". All of your downloads are still in "
                                            + oldFolder.getFullPathName() + ".");
        // One log entry exactly for the failed move. Its content is the named files joined by ","
        // with no space, for example "kit-a.kit,kit-a.meta".
        ASSERT_EQ (log.entries.size(), 1u);
        EXPECT_EQ (log.entries[0].context, "ContentMover::start");
        EXPECT_EQ (log.entries[0].message, "Move downloads failed");
        EXPECT_EQ (log.entries[0].severity, "Error");
        EXPECT_EQ (log.entries[0].source, "App");
        EXPECT_EQ (juce::String (log.entries[0].content), juce::String (c.named).replace (", ", ","));

        // Every old file is intact, even in the third case, where kit-b.kit had already been
        // copied.
        EXPECT_EQ (readAll (oldFolder), before);
        // No regular file is left in the new folder; block's directories are not counted.
        EXPECT_TRUE (readAll (newFolder).empty());
        EXPECT_EQ (dialog->getDownloadLocation(), oldFolder.getFullPathName());
        EXPECT_EQ (dialog->fileBrowser.getPath(), oldFolder.getFullPathName());
        EXPECT_EQ (savedLocation(), oldFolder.getFullPathName());
        expectLibrariesList (oldFolder, 2, 1);
        processor->logger.removeListener (&log);
        dialog.reset();
        processor.reset();
    }
}

TEST_F (SettingsDialogTest, AnUnsaveableSettingsFileStartsNoMove)
{
    writeContent (oldFolder);
    const auto before = readAll (oldFolder);
    open();
    choose (newFolder);
    ASSERT_EQ (dialog->getPage(), Page::confirmMove);

    // A folder with something in it where the settings file goes: it can be neither replaced nor removed.
    const auto settingsFile = Preferences::getUserSettingsFile();
    // The settings file is replaced by a non-empty directory after the confirmation page is up, so
    // only saving the new location fails.
    ASSERT_TRUE (settingsFile.deleteFile());
    ASSERT_TRUE (settingsFile.createDirectory());
    ASSERT_TRUE (settingsFile.getChildFile ("occupied").create());

    AlertClicker alerts;
    dialog->moveConfirmation.onContinue();
    // Polls until the alert appears, then pumps a little more before checking what stayed as it
    // was.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! alerts.seen.empty(); }, 10000));
    testing_support::pumpMessages (100);

    EXPECT_EQ (alerts.seen[0].title, "Error");
    EXPECT_EQ (alerts.seen[0].message, "Could not save the new download location.");
    // The dialog stays on the confirmation page with no file moved and the old location kept.
    EXPECT_EQ (dialog->getPage(), Page::confirmMove);
    EXPECT_EQ (readAll (oldFolder), before);
    EXPECT_TRUE (readAll (newFolder).empty());
    EXPECT_EQ (settingsLocation(), oldFolder.getFullPathName());
    EXPECT_EQ (dialog->getDownloadLocation(), oldFolder.getFullPathName());

    // The blocking directory goes and a proper settings file is written again for the tests that
    // follow.
    ASSERT_TRUE (settingsFile.deleteRecursively());
    storeLocation (oldFolder);
}

TEST_F (SettingsDialogTest, AMoveGoesOnAfterItsDialogWentAndTheLibrariesFollowTheContent)
{
    // The dialog goes once the first set has arrived; a set blocked further on (or nothing)
    // decides where all of the content ends up.
    const struct
    {
        const char* blocked;
        // movesWhole tells which folder must end up holding every file: the new one when nothing
        // is blocked, the old one when the last set fails.
        bool movesWhole;
    } cases[] = { { nullptr, true }, { "mood-a.moodmeta", false } };
    for (const auto& c : cases)
    {
        resetFolders();
        writeContent (oldFolder);
        const auto before = readAll (oldFolder);
        if (c.blocked != nullptr)
            block (c.blocked);

        // With this hold, the new folder holds two files, one set, while the move is held.
        testing_support::MoveHold hold (1);
        open();
        choose (newFolder);
        dialog->moveConfirmation.onContinue();
        ASSERT_TRUE (hold.waitUntilHolding());
        EXPECT_EQ (readAll (newFolder).size(), 2u);
        // The dialog goes before the move is released, so the move's end is handled with no
        // dialog.
        dialog.reset();
        hold.release();

        auto& mover = processor->getContentMover();
        // Waits for the processor's mover itself, as no dialog is left to return to main.
        ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! mover.isRunning(); }, 10000));
        testing_support::pumpMessages (50);

        // Every file whole in exactly one folder, and the setting and both libraries there.
        const auto& holder = c.movesWhole ? newFolder : oldFolder;
        const auto& other = c.movesWhole ? oldFolder : newFolder;
        EXPECT_EQ (readAll (holder), before);
        EXPECT_TRUE (readAll (other).empty()); // files only: a folder standing in the way is no file
        EXPECT_EQ (savedLocation(), holder.getFullPathName());
        expectLibrariesList (holder, 2, 1);
        processor.reset();
    }
}

TEST_F (SettingsDialogTest, AnInstanceClosedMidMoveLeavesTheContentAndTheSettingAsTheyWere)
{
    writeContent (oldFolder);
    const auto before = readAll (oldFolder);
    testing_support::MoveHold hold (1);
    // Asserts that the move reached its hold before the dialog was taken down.
    ASSERT_TRUE (startHeldMoveWithoutItsDialog (hold));
    // The close cancels the move, which goes on only then: it stops before its switch.
    hold.releaseOnceCancelled();
    processor.reset();

    // The old folder's files and the old setting must both be restored within 10 s.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return savedLocation() == oldFolder.getFullPathName()
                                                          && readAll (oldFolder) == before; }, 10000));
    EXPECT_TRUE (readAll (newFolder).empty());
}

TEST_F (SettingsDialogTest, AnInstanceClosedAsItsMoveGoesOnLeavesTheNextInstanceInAgreement)
{
    // The move goes on as the instance closes: the close cancels it before its switch, or after
    // it (its record left for the next instance to settle), or the move ends first. Whichever,
    // once the next instance has started every file is whole in exactly one folder, the setting
    // names that folder and the libraries list it.
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        resetFolders();
        writeContent (oldFolder);
        const auto before = readAll (oldFolder);
        testing_support::MoveHold hold (1);
        ASSERT_TRUE (startHeldMoveWithoutItsDialog (hold));
        // The release happens on another thread while the instance closes on this one. That lets
        // the three orders in the comment above occur, and the test loops three rounds.
        std::thread releaser ([&hold] { hold.release(); });
        processor.reset();
        releaser.join();

        // A new instance starts against whatever the last one left, including a move record to
        // settle.
        processor = std::make_unique<AudioPluginAudioProcessor>();
        // The folder named by the saved setting decides where the content must now be.
        const auto holder = [&] { return savedLocation() == newFolder.getFullPathName() ? newFolder : oldFolder; };
        const auto inAgreement = [&]
        {
            const auto folder = holder();
            const auto& other = folder == newFolder ? oldFolder : newFolder;
            // Everything agrees at the same time: the setting, the files whole in one folder with
            // none in the other, and both libraries pointed at and listing that folder.
            return savedLocation() == folder.getFullPathName() && readAll (folder) == before && readAll (other).empty()
                   && processor->getSampleKitManager().getKitsDirectory() == folder
                   && processor->getMoodKitManager().getMoodsDirectory() == folder
                   && processor->getSampleKitManager().getScannedKits().size() == 2
                   && processor->getMoodKitManager().getScannedMoodKits().size() == 1;
        };
        // On a timeout, the setting and the file counts of both folders are printed.
        EXPECT_TRUE (testing_support::pumpUntil (inAgreement, 20000))
            << "setting " << savedLocation() << ", " << readAll (oldFolder).size() << " files in the old folder, "
            << readAll (newFolder).size() << " in the new one";
        expectLibrariesList (holder(), 2, 1);
        processor.reset();
    }
}

TEST_F (SettingsDialogTest, AWindowManagerCloseMidMoveLeavesLibrariesSettingAndDiskInAgreement)
{
    // The close request arrives through the X server while the second set is held. Then the
    // move completes, fails on a blocked mood, or the instance goes after the dialog was taken
    // down (as a quitting stand-alone application does) while the move still runs.
    enum class End { moved, failed, instanceClosed };
    for (auto end : { End::moved, End::failed, End::instanceClosed })
    {
        SCOPED_TRACE ((int) end);
        resetFolders();
        writeContent (oldFolder);
        const auto before = readAll (oldFolder);
        if (end == End::failed)
            block ("mood-a.moodmeta");
        processor = std::make_unique<AudioPluginAudioProcessor>();
        // A rectangle inside which launch places the dialog; it is never shown itself.
        juce::Component centre;
        centre.setBounds (100, 100, 945, 770);
        testing_support::MoveHold hold (1);
        AlertClicker alerts;

        // Set from inside the modal loop and checked after launch returns.
        bool drove = false, closeIgnored = false, closed = false;
        // launch runs the dialog's modal loop and returns only once it closes, so the test's steps
        // run from timers inside that loop. This one retries every 10 ms until the modal window
        // holds a SettingsDialog with a peer on screen.
        std::function<void()> drive = [&]
        {
            auto* window = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent (0));
            auto* d = window != nullptr ? dynamic_cast<SettingsDialog*> (window->getContentComponent()) : nullptr;
            if (d == nullptr || window->getPeer() == nullptr || ! window->isShowing())
            {
                juce::Timer::callAfterDelay (10, drive);
                return;
            }
            drove = true;
            FileBrowserComponent::setChooserForTesting ([this] (const juce::File&) { return std::optional<juce::File> (newFolder); });
            d->fileBrowser.browse();
            d->moveConfirmation.onContinue();
            // If the move never reaches its hold, the window is dismissed so that launch returns.
            if (! hold.waitUntilHolding())
                return window->exitModalState (0);

            juce::Component::SafePointer<juce::DialogWindow> safeWindow (window);
            // The close request goes through the X server, as a window manager's close would.
            EXPECT_TRUE (xserver_testing::sendCloseRequest (*window));
            testing_support::pumpMessages (500);
            // The close counts as ignored only if, after 500 ms of pumping, the window is still
            // there, modal, visible and on the moving page.
            closeIgnored = safeWindow != nullptr && safeWindow->isCurrentlyModal (false) && safeWindow->isVisible()
                           && d->getPage() == Page::moving;

            if (end == End::instanceClosed)
            {
                // This ends launch's modal loop while the move is still running, as a quitting
                // application does.
                juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
                return;
            }
            hold.release();
            // Waits until the dialog has gone or the move has ended and the dialog is back on
            // main, for up to 15 s.
            testing_support::pumpUntil ([&] { return safeWindow == nullptr || (! processor->getContentMover().isRunning() && d->getPage() == Page::main); }, 15000);
            if (safeWindow != nullptr)
                d->closeDialog();
        };
        juce::Timer::callAfterDelay (10, drive);

        auto onClose = SettingsDropdownMenu::makeDialogClosedAction (*processor);
        // Blocks until the dialog closes. The close callback runs the dropdown's closed action, as
        // the menu does.
        SettingsDialog::launch (*processor, centre, versionUpdater, [&] { closed = true; onClose(); }, std::nullopt);
        EXPECT_TRUE (drove);
        EXPECT_TRUE (closed);
        EXPECT_TRUE (closeIgnored) << "the moving page stays up";

        if (end == End::instanceClosed)
        {
            // The dialog went mid-move: nothing pointed the libraries at a folder still filling.
            EXPECT_TRUE (processor->getContentMover().isRunning());
            // The libraries still point at the old folder while the move fills the new one.
            expectLibrariesList (oldFolder, 2, 1);
            // The close cancels the move, which goes on only then: it stops before its switch.
            hold.releaseOnceCancelled();
            processor.reset();
            // A new instance starts once the cancelled move has stopped; the checks below are on
            // it.
            processor = std::make_unique<AudioPluginAudioProcessor>();
        }

        const auto& holder = end == End::moved ? newFolder : oldFolder;
        const auto& other = end == End::moved ? oldFolder : newFolder;
        EXPECT_EQ (savedLocation(), holder.getFullPathName());
        EXPECT_EQ (readAll (holder), before);
        EXPECT_TRUE (readAll (other).empty());
        expectLibrariesList (holder, 2, 1);
        // Only the failed round raises an alert, and it is answered by the clicker.
        EXPECT_EQ (alerts.seen.size(), end == End::failed ? 1u : 0u);
        processor.reset();
    }
}

TEST_F (SettingsDialogTest, UpdateFromTheRowRunsAndClearsIt)
{
    // The service has version 2 of a set installed here at version 1.
    content_builder::KitBuilder served ("dlg-upd", "Updated");
    // The served copy is version 2; the copy written to the old folder has the builder's own
    // version.
    served.meta["version"] = 2;
    served.write (service.getContentFolder());
    content_builder::KitBuilder ("dlg-upd", "Updated").write (oldFolder);

    open();
    UpdateEvents events;
    ContentUpdaterSubsystem::addListener (&events);
    // Announces an update for this kit id, as a check for new content would.
    ContentUpdaterSubsystem::sendNewContentAvailable ({ { "dlg-upd" }, {} });
    // The row takes 30 pixels once the announcement has arrived.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return dialog->contentDetails.getPreferredHeight() == 30; }));
    EXPECT_EQ (dialog->contentDetails.getHeight(), 30); // the dialog laid itself out again

    dialog->contentDetails.updateLink.triggerClick();
    // The link starts the update and the dialog shows the updating page.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return dialog->getPage() == Page::updating; }));
    ASSERT_TRUE (waitForMain());
    // The update reaches its end once, which also clears the pending announcement.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return events.updated == 1; }));
    EXPECT_EQ (dialog->contentDetails.getPreferredHeight(), 0);
    EXPECT_EQ (dialog->contentDetails.getHeight(), 0);
    EXPECT_FALSE (ContentUpdaterSubsystem::hasNewContent());
    ContentUpdaterSubsystem::removeListener (&events);
}

TEST_F (SettingsDialogTest, ADialogDeletedDuringAnUpdateLeavesTheUpdatePending)
{
    open();
    UpdateEvents events;
    ContentUpdaterSubsystem::addListener (&events);
    ContentUpdaterSubsystem::sendNewContentAvailable ({ { "slow-body" }, {} });
    testing_support::pumpMessages (50);

    // Requests are cleared so that the wait below sees only this update's download.
    service.resetRequests();
    // "slow-body" takes about two seconds to answer, so the update is still running.
    dialog->updateKits ({ "slow-body" }, {}, false);
    ASSERT_EQ (dialog->getPage(), Page::updating);
    // Waits until the download request has reached the service, so the update is truly in flight.
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return ! service.getRequestsTo ("/sampleinstrument/api/v1/kits/slow-body").empty(); }));
    dialog.reset();
    // Pumps for longer than the service's two-second answer, so any late completion would have
    // shown.
    testing_support::pumpMessages (3000);

    EXPECT_EQ (events.updated, 0);
    EXPECT_TRUE (ContentUpdaterSubsystem::hasNewContent());
    ContentUpdaterSubsystem::removeListener (&events);
    // The listener is removed first, so this announcement does not touch the counts; it ends the
    // pending update before the next test.
    ContentUpdaterSubsystem::sendContentWasUpdated();
    testing_support::pumpMessages (20);
}

TEST_F (SettingsDialogTest, LaunchWithAPendingUpdateOpensOnUpdatingAndClosesWhenDone)
{
    writeContent (oldFolder);
    processor = std::make_unique<AudioPluginAudioProcessor>();
    juce::Component centre;
    centre.setBounds (100, 100, 945, 770);

    const juce::StringArray kitIds { "slow-body" }, moodIds; // answers after about two seconds
    std::vector<Page> seen;
    // Runs once, 1 ms into launch's modal loop, and records the page the dialog opened on.
    juce::Timer::callAfterDelay (1, [&]
    {
        auto* window = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent (0));
        if (auto* d = window != nullptr ? dynamic_cast<SettingsDialog*> (window->getContentComponent()) : nullptr)
        {
            seen.push_back (d->getPage());
            EXPECT_EQ (d->getWidth(), 548);
            EXPECT_EQ (d->getHeight(), 514);
        }
    });

    bool closed = false;
    // The pending update holds references to kitIds and moodIds; both outlive launch, which
    // returns only after the dialog closes.
    SettingsDialog::launch (*processor, centre, versionUpdater, [&] { closed = true; },
                            PendingContentUpdate (std::make_pair (std::cref (kitIds), std::cref (moodIds))));
    EXPECT_TRUE (closed);
    // The timer found the dialog exactly once, already on the updating page.
    ASSERT_EQ (seen.size(), 1u);
    EXPECT_EQ (seen[0], Page::updating);
    // Nothing stays modal once the update has finished and the dialog has closed.
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
}

TEST_F (SettingsDialogTest, TheLaunchedDialogClosesOnEscapeFromTheKeyboard)
{
    writeContent (oldFolder);
    processor = std::make_unique<AudioPluginAudioProcessor>();
    juce::Component centre;
    centre.setBounds (100, 100, 945, 770);

    // Keys as the window system delivers them: first with Shift (ignored), then after a click into
    // the explanation text, plain Escape.
    bool pressed = false, guardRan = false;
    // A loaded machine can take seconds to start the window and hand it focus.
    const auto giveUpAt = juce::Time::getMillisecondCounter() + 20000;
    // Zero lets the first nudge happen at once.
    juce::uint32 nextNudge = 0;
    std::function<void()> press = [&]
    {
        auto* window = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent (0));
        auto* d = window != nullptr ? dynamic_cast<SettingsDialog*> (window->getContentComponent()) : nullptr;
        // The window system gives the window focus a little later (twm: once the pointer enters it);
        // the dialog then has it. The pointer leaves and re-enters, as a window that opened under a
        // still pointer may never see it enter.
        if (window != nullptr && ! (d != nullptr && d->hasKeyboardFocus (true))
            && juce::Time::getMillisecondCounter() >= nextNudge)
        {
            nextNudge = juce::Time::getMillisecondCounter() + 500; // the focus it brings arrives later
            // Moving the pointer 20 pixels outside the top-left corner and then to the centre
            // makes it enter the window afresh.
            juce::Desktop::setMousePosition (window->getScreenBounds().getTopLeft() - juce::Point<int> (20, 20));
            juce::Desktop::setMousePosition (window->getScreenBounds().getCentre());
        }
        // Retries every 10 ms until there is a dialog with a peer that either has focus or has run
        // out of time.
        if (d == nullptr || window->getPeer() == nullptr
            || (! d->hasKeyboardFocus (true) && juce::Time::getMillisecondCounter() < giveUpAt))
        {
            juce::Timer::callAfterDelay (10, press);
            return;
        }
        EXPECT_EQ (d->getWidth(), 548);
        EXPECT_EQ (d->getHeight(), 514);
        auto& peer = *window->getPeer();
        // Keys go through the peer, as the window system hands them on. Shift+Escape must leave
        // the window modal.
        peer.handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0));
        EXPECT_TRUE (window->isCurrentlyModal (false));

        EXPECT_TRUE (d->hasKeyboardFocus (true));
        // Focus moves into a child, so plain Escape must still close the dialog from there.
        d->descriptionEditor.grabKeyboardFocus();
        pressed = true;
        peer.handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));

        // Should Escape not close it, the test ends it rather than waiting for ever.
        juce::Timer::callAfterDelay (3000, [w = juce::Component::SafePointer<juce::DialogWindow> (window), &guardRan]
        {
            guardRan = true;
            if (w != nullptr && w->isCurrentlyModal (false))
            {
                ADD_FAILURE() << "Escape left the dialog open";
                w->exitModalState (0);
            }
        });
    };
    juce::Timer::callAfterDelay (10, press);

    bool closed = false;
    SettingsDialog::launch (*processor, centre, versionUpdater, [&] { closed = true; }, std::nullopt);
    // pressed is set only once the keys are about to be sent, so a launch that closed some other
    // way fails here.
    EXPECT_TRUE (pressed);
    EXPECT_TRUE (closed);
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
    // The guard refers to this test's flag: let it run out before the test ends.
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return guardRan; }, 20000));
}

TEST_F (SettingsDialogTest, BrowsePicksAFolderInJucesOwnChooser)
{
    writeContent (oldFolder);
    open();
    // Unlike the window in the Escape test, this one goes on the desktop, because JUCE's chooser
    // is shown for real.
    juce::DialogWindow window ({}, juce::Colours::white, false, true);
    window.setContentNonOwned (dialog.get(), true);
    window.setVisible (true);

    // Drives the chooser's own components once it is up: root at the parent, the folder's name typed in.
    bool picked = false;
    std::function<void()> drive = [&]
    {
        // Retries every 20 ms until the modal component is JUCE's FileChooserDialogBox.
        auto* modal = juce::Component::getCurrentlyModalComponent (0);
        auto* box = dynamic_cast<juce::FileChooserDialogBox*> (modal);
        if (box == nullptr)
        {
            juce::Timer::callAfterDelay (20, drive);
            return;
        }
        // Depth-first search of the box's component tree for the browser inside it.
        std::function<juce::FileBrowserComponent* (juce::Component*)> findBrowser = [&] (juce::Component* c) -> juce::FileBrowserComponent*
        {
            if (auto* b = dynamic_cast<juce::FileBrowserComponent*> (c))
                return b;
            for (auto* child : c->getChildren())
                if (auto* b = findBrowser (child))
                    return b;
            return nullptr;
        };
        auto* browser = findBrowser (box);
        ASSERT_NE (browser, nullptr);
        // The root is set to the parent and the name is typed in, which picks the new folder as a
        // user would.
        browser->setRoot (newFolder.getParentDirectory());
        browser->setFileName (newFolder.getFileName());

        std::function<juce::TextButton* (juce::Component*)> findOk = [&] (juce::Component* c) -> juce::TextButton*
        {
            // The OK button is found by leaving out "Cancel" and any button whose text mentions
            // "folder".
            if (auto* b = dynamic_cast<juce::TextButton*> (c))
                if (b->getButtonText() != "Cancel" && ! b->getButtonText().containsIgnoreCase ("folder"))
                    return b;
            for (auto* child : c->getChildren())
                if (auto* b = findOk (child))
                    return b;
            return nullptr;
        };
        auto* ok = findOk (box);
        ASSERT_NE (ok, nullptr);
        picked = true;
        ok->triggerClick();
    };
    juce::Timer::callAfterDelay (50, drive);

    // browse runs the chooser modally and returns once the OK click has ended it.
    dialog->fileBrowser.browse();
    EXPECT_TRUE (picked);
    // The chosen folder reaches the field and brings the confirmation page, as with the testing
    // chooser.
    EXPECT_EQ (dialog->fileBrowser.getPath(), newFolder.getFullPathName());
    EXPECT_EQ (dialog->getPage(), Page::confirmMove);
    // The window lets go of the dialog, which the fixture deletes in TearDown.
    window.clearContentComponent();
}
