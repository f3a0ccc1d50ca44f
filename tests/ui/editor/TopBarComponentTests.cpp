/*
 * Drives a TopBarComponent inside a TopBarFixture through layout, the set list popup, loading
 * sets, choosing keys, hover messages, the browse callback and two editors at once. Popups, folder
 * rescans, loads and key changes all finish on the message thread, so the tests click real screen
 * points and then poll with pumpUntil up to its timeout. LogRecorder and HoverRecorder collect
 * logger errors and hovered item ids, and noteSounds renders audio to show that a loaded set
 * plays. Audio tests set the rate and call prepareToPlay before any processBlock, and release
 * resources at the end.
 */
#include "ui/editor/AlertWatcher.h"
#include "ui/editor/TopBarTestSupport.h"

#include "foundation/Logger.h"

#include <gtest/gtest.h>

using namespace topbar_testing;
using testing_support::pumpMessages;
using testing_support::pumpUntil;

namespace
{
struct LogRecorder : Logger::Listener
{
    // Every error is kept, so a test can filter by context afterwards.
    std::vector<Logger::ErrorMessage> entries;
    void onErrorMessage (const Logger::ErrorMessage& m) override { entries.push_back (m); }
};

struct HoverRecorder : juce::ChangeListener
{
    // It registers in the constructor and removes itself in the destructor, so it must not outlive
    // the bar.
    explicit HoverRecorder (TopBarComponent& b) : bar (b) { bar.addChangeListener (this); }
    ~HoverRecorder() override { bar.removeChangeListener (this); }
    // The id is read at callback time, so change messages that merged before delivery show up as a
    // single id.
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ids.push_back (bar.getHoveredItemId()); }
    TopBarComponent& bar;
    std::vector<std::string> ids;
};

std::vector<std::string> visibleRowNames (InstrumentPopupMenu& menu)
{
    std::vector<std::string> names;
    // Hidden rows are skipped because the menu can hold an eleventh row that is never shown.
    for (auto* row : menu.getEntries())
        if (row->isVisible())
            names.push_back (row->getItem().displayName.toStdString());
    return names;
}

// Renders until the processor's output carries sound after one note, or gives up.
bool noteSounds (AudioPluginAudioProcessor& processor, int note = 48)
{
    // Each attempt plays 16 blocks of 512 samples and keeps the peak of channel 0. The attempt
    // counts as sound once that peak passes 1e-4.
    return pumpUntil ([&]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        float peak = 0.0f;
        for (int block = 0; block < 16; ++block)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            // Clearing after the first block sends the note-on only once.
            midi.clear();
            peak = std::max (peak, buffer.getMagnitude (0, 512));
        }
        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        // The note-off keeps a held voice from carrying into the next attempt or the next test.
        processor.processBlock (buffer, off);
        return peak > 1.0e-4f;
    }, 20000);
}
} // namespace

TEST (TopBarLayout, PlacesEveryChildAtTheDefaultSizeAndSurvivesANarrowBar)
{
    TopBarFixture f;
    auto& bar = *f.bar;
    // The row is 2 + 34 + 2 in a 38-high bar. From the right, settings ends at 681, help ends at
    // 639 and key ends at 597, with 8-pixel gaps between them.
    EXPECT_EQ (bar.getSettingsButton().getBounds(), juce::Rectangle<int> (647, 2, 34, 34));
    EXPECT_EQ (bar.getHelpButton().getBounds(), juce::Rectangle<int> (605, 2, 34, 34));
    EXPECT_EQ (bar.getKeyComboBox().getBounds(), juce::Rectangle<int> (504, 2, 93, 34));
    EXPECT_EQ (bar.getBrowseButton().getBounds(), juce::Rectangle<int> (126, 2, 34, 34));
    // Browse ends at 160 and the instrument selector starts 8 pixels later at 168.
    EXPECT_EQ (bar.getInstrumentComboBox().getBounds(), juce::Rectangle<int> (168, 2, 210, 34));

    // At 150 wide, settings stays pinned to the right edge and the left controls collapse to zero
    // width.
    bar.setSize (150, 38);
    EXPECT_EQ (bar.getInstrumentComboBox().getWidth(), 0);
    EXPECT_EQ (bar.getBrowseButton().getWidth(), 0);
    EXPECT_EQ (bar.getSettingsButton().getRight(), 150);
    bar.setSize (0, 0);
    EXPECT_EQ (bar.getInstrumentComboBox().getWidth(), 0);
    // Drawing a zero-size bar must still complete.
    auto image = bar.createComponentSnapshot ({ 0, 0, 1, 1 });
    juce::ignoreUnused (image);
}

TEST (TopBarSetList, ListsTheKitLibraryNewestFirstAtMostTen)
{
    const auto folder = makeDownloadFolder();
    const juce::int64 base = 1700000000000;
    // They are written in an order unlike their stamps, so the list order can only come from the
    // stamps, larger first.
    writeKit (folder, "kit-old", "Old", base);
    writeKit (folder, "kit-new", "New", base + 20000);
    writeKit (folder, "kit-mid", "Mid", base + 10000);

    TopBarFixture f;
    auto& menu = f.bar->getInstrumentComboBox().getMenu();
    EXPECT_EQ (visibleRowNames (menu), (std::vector<std::string> { "New", "Mid", "Old" }));
    // One row gives 165 and each further row adds 49, so three rows give 165 + 2 × 49 = 263.
    EXPECT_EQ (menu.getPreferredHeight(), 263);

    // Heights for 0, 1 and 11 sets; the eleventh row exists but is never shown.
    menu.setEntries ({});
    // The empty state has a height of its own, 126, rather than the 116 the row rule would give
    // for no rows.
    EXPECT_EQ (menu.getPreferredHeight(), 126);
    EXPECT_TRUE (menu.showsEmptyState());
    std::vector<samplekit::SampleKitInfo> kits;
    for (int i = 0; i < 11; ++i)
        kits.push_back ({ "k" + std::to_string (i), "Set " + std::to_string (i), 1, base - i });
    f.bar->setInstrumentList ({ kits[0] });
    EXPECT_EQ (menu.getPreferredHeight(), 165);
    f.bar->setInstrumentList (kits);
    // Ten rows cap the height at 165 + 9 × 49 = 606.
    EXPECT_EQ (menu.getPreferredHeight(), 606);
    EXPECT_EQ (menu.getEntries().size(), 11);
    EXPECT_EQ (visibleRowNames (menu).size(), 10u);
    EXPECT_FALSE (menu.getEntries()[10]->isVisible());
    // The eleventh row has no parent, so it can never be drawn or clicked.
    EXPECT_EQ (menu.getEntries()[10]->getParentComponent(), nullptr);
}

TEST (TopBarSetList, ASetWrittenWhileThePopupIsOpenAppearsAndThePopupStaysOpen)
{
    const auto folder = makeDownloadFolder();
    writeKit (folder, "kit-a", "Alpha", 1700000000000);

    TopBarFixture f;
    auto& selector = f.bar->getInstrumentComboBox();
    click (selector);
    ASSERT_TRUE (pumpUntil ([&] { return selector.isPopupShown() && findOpenCallOutBox() != nullptr; }, 20000));
    // The raw pointer is only compared, never dereferenced, because the box may be deleted.
    const auto* firstBox = selector.getPopupBox();
    juce::Component::SafePointer<juce::CallOutBox> oldBox (selector.getPopupBox());

    writeKit (folder, "kit-b", "Beta", 1800000000000);
    // The folder watcher picks up the new kit without an explicit scan.
    ASSERT_TRUE (pumpUntil ([&] { return f.bar->getInstrumentList().size() == 2; }, 20000));
    // Once the old box is deleted: its dismissal must not touch the new popup.
    ASSERT_TRUE (pumpUntil ([&] { return oldBox.getComponent() == nullptr; }, 20000));

    EXPECT_TRUE (selector.isPopupShown());
    ASSERT_NE (selector.getPopupBox(), nullptr);
    // A changed list replaces the box rather than resizing the old one in place.
    EXPECT_NE (selector.getPopupBox(), firstBox);
    EXPECT_EQ (countVisibleCallOutBoxes(), 1);
    EXPECT_EQ (visibleRowNames (selector.getMenu()), (std::vector<std::string> { "Beta", "Alpha" }));
    // Two rows: 165 + 49.
    EXPECT_EQ (selector.getMenu().getHeight(), 165 + 49);

    // A later rescan still finds the popup open.
    juce::File (folder.getChildFile ("kit-a.meta")).deleteFile();
    // Both of the kit's files are removed so the rescan drops it.
    juce::File (folder.getChildFile ("kit-a.kit")).deleteFile();
    ASSERT_TRUE (pumpUntil ([&] { return f.bar->getInstrumentList().size() == 1; }, 20000));
    EXPECT_TRUE (pumpUntil ([&] { return visibleRowNames (selector.getMenu()) == std::vector<std::string> { "Beta" }; }, 20000));
    // This pause gives a late close time to arrive.
    pumpMessages (300); // for a closing that should not come
    EXPECT_TRUE (selector.isPopupShown());
    EXPECT_EQ (countVisibleCallOutBoxes(), 1);
    EXPECT_EQ (visibleRowNames (selector.getMenu()), (std::vector<std::string> { "Beta" }));
}

// Downloads and the folder watcher rescan the library again and again while a person has the
// menu open; a rescan that finds the same sets leaves the open popup as it is, so a click that
// spans it still lands.
TEST (TopBarSetList, ARescanFindingTheSameSetsLeavesTheOpenPopupAndItsClickAlone)
{
    const auto folder = makeDownloadFolder();
    writeKit (folder, "kit-a", "Alpha", 1700000000000);

    TopBarFixture f;
    auto& selector = f.bar->getInstrumentComboBox();
    click (selector);
    // The popup is ready only once the "View all" button is on screen, since its centre is pressed
    // below.
    ASSERT_TRUE (pumpUntil ([&] { return selector.isPopupShown() && selector.getMenu().getViewAllButton().isShowing(); }, 20000));
    juce::Component::SafePointer<juce::CallOutBox> box (selector.getPopupBox());

    struct ScanCounter : samplekit::Listener
    {
        // It counts completed scans, so each rescan is known to be delivered before the next
        // starts.
        int scans = 0;
        void sampleKitsScanned (const std::vector<samplekit::SampleKitInfo>&) override { ++scans; }
    } counter;
    auto& kits = f.processor->getSampleKitManager();
    kits.addListener (&counter);

    // Pressed on "View all downloaded sets", released after two rescans.
    const auto point = selector.getMenu().getViewAllButton().getScreenBounds().getCentre();
    press (point);
    for (int i = 1; i <= 2; ++i)
    {
        kits.scan();
        // Waiting on the count, not on time, makes both rescans finish while the button is held.
        ASSERT_TRUE (pumpUntil ([&] { return counter.scans >= i; }, 20000));
        pumpMessages (50);
    }
    kits.removeListener (&counter);
    // The same box still open proves that an unchanged list did not rebuild the popup.
    EXPECT_TRUE (box != nullptr && box->isVisible() && selector.getPopupBox() == box.getComponent()) << "the same list opened the popup again";
    // The release completes the click on the button the press began on, which asks the main view
    // for downloaded sets and closes the popup.
    release (point);

    EXPECT_TRUE (pumpUntil ([&] { return ! selector.isPopupShown() && findOpenCallOutBox() == nullptr; }, 20000));
    EXPECT_EQ (f.mainView.calls, (std::vector<std::string> { "downloaded" }));
}

TEST (TopBarSetChoice, AClickedRowLoadsTheSetWithItsParametersAndItPlays)
{
    const auto folder = makeDownloadFolder();
    content_builder::KitBuilder builder ("kit-play", "Player");
    builder.parameters["parameters"] = { { "Output", { { "value", -6 } } } };
    builder.write (folder);
    // Its older stamp places "kit-play" in row 0, as the assert below checks.
    writeKit (folder, "kit-other", "Other", 1600000000000);

    TopBarFixture f;
    auto& processor = *f.processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    // The rate is set before prepareToPlay so that noteSounds can process blocks.
    processor.prepareToPlay (48000.0, 512);

    auto& selector = f.bar->getInstrumentComboBox();
    click (selector);
    ASSERT_TRUE (pumpUntil ([&] { return selector.isPopupShown(); }, 20000));
    auto* row = selector.getMenu().getEntries()[0];
    ASSERT_EQ (row->getItem().id, "kit-play");
    click (*row);

    ASSERT_TRUE (pumpUntil ([&] { return selector.getSelectedEntry().displayName == "Player" && ! selector.isPopupShown(); }, 20000));
    ASSERT_NE (processor.getSampleKitManager().getActiveKit(), nullptr);
    EXPECT_EQ (processor.getSampleKitManager().getActiveKit()->id, "kit-play");
    auto* output = processor.getParameterManager().getParameter ("Output");
    // The normalised value is mapped back to the parameter's range to compare with the -6 written
    // in the kit.
    EXPECT_NEAR (output->convertFrom0to1 (output->getValue()), -6.0f, 0.01f);
    EXPECT_TRUE (noteSounds (processor));
    // The loaded row shows the check mark.
    EXPECT_TRUE (row->isChecked());

    // The current set chosen again loads again.
    int loads = 0;
    struct Counter : samplekit::Listener
    {
        int& n;
        explicit Counter (int& c) : n (c) {}
        void onActiveSampleKitLoaded (const samplekit::SampleKit&, bool) override { ++n; }
    } counter (loads);
    processor.getSampleKitManager().addListener (&counter);
    // Selecting the already active entry still loads once, which the listener counts.
    selector.menuEntrySelected (row->getItem());
    EXPECT_TRUE (pumpUntil ([&] { return loads == 1; }, 20000));
    processor.getSampleKitManager().removeListener (&counter);
    processor.releaseResources();
}

TEST (TopBarSetChoice, AFailedLoadIsLoggedShownOnceAndLeavesThePlayingSetNamed)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File& folder)> breakKit;
    };
    // The cases break the kit in two ways: its files vanish, or its archive cannot be read.
    const Case cases[] = {
        { "files deleted after the scan", [] (const juce::File& folder)
          {
              folder.getChildFile ("kit-bad.kit").deleteFile();
              folder.getChildFile ("kit-bad.meta").deleteFile();
          } },
        { "corrupt archive", [] (const juce::File& folder)
          {
              folder.getChildFile ("kit-bad.kit").replaceWithText ("PK not really a zip");
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case builds a fresh folder and fixture, so the first case leaves nothing for the
        // second.
        const auto folder = makeDownloadFolder();
        writeKit (folder, "kit-good", "Good", 1600000000000);
        // "Bad" has the newer stamp, so it is row 0 and "Good" is row 1.
        writeKit (folder, "kit-bad", "Bad", 1700000000000);

        TopBarFixture f;
        auto& processor = *f.processor;
        auto& selector = f.bar->getInstrumentComboBox();
        LogRecorder log;
        processor.logger.addListener (&log);
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);

        click (selector);
        ASSERT_TRUE (pumpUntil ([&] { return selector.isPopupShown(); }, 20000));
        click (*selector.getMenu().getEntries()[1]);
        ASSERT_TRUE (pumpUntil ([&] { return selector.getSelectedEntry().displayName == "Good"; }, 20000));
        // "Good" is playing before the failure, so the test can show it keeps playing afterwards.
        ASSERT_TRUE (noteSounds (processor));
        pumpMessages (300);

        // The watcher and the cleared log start after the good load, so only the failed load's
        // alert and errors are counted.
        AlertWatcher watcher;
        log.entries.clear();
        click (selector);
        ASSERT_TRUE (pumpUntil ([&] { return selector.isPopupShown(); }, 20000));
        auto* badRow = selector.getMenu().getEntries()[0];
        ASSERT_EQ (badRow->getItem().id, "kit-bad");
        // Broken between press and release: the folder watcher's rescan, which rebuilds the open
        // list, cannot reach the message thread before the click has chosen the row.
        const auto rowCentre = badRow->getScreenBounds().getCentre();
        press (rowCentre);
        // The kit is broken only after the scan listed it, so the load itself is what fails.
        c.breakKit (folder);
        release (rowCentre);
        ASSERT_TRUE (pumpUntil ([&] { return ! watcher.alerts.empty(); }, 20000));
        pumpMessages (300);

        const auto lastError = processor.getSampleKitManager().getLastError();
        std::vector<Logger::ErrorMessage> mine;
        for (auto& e : log.entries)
            if (e.context == "InstrumentComboBox::menuEntrySelected")
                mine.push_back (e);
        // Filtering on the selector's context shows that the failure is logged exactly once.
        ASSERT_EQ (mine.size(), 1u);
        EXPECT_EQ (mine[0].section, "SampleKitManager");
        EXPECT_EQ (mine[0].message, "Load kit failed");
        EXPECT_EQ (mine[0].severity, "Error");
        EXPECT_EQ (mine[0].content, lastError);
        EXPECT_FALSE (lastError.empty());

        ASSERT_EQ (watcher.alerts.size(), 1u);
        // The alert text embeds the manager's last error.
        EXPECT_EQ (watcher.alerts[0], "Error|Could not load the set. " + lastError + "|OK");
        EXPECT_EQ (selector.getSelectedEntry().displayName, "Good");
        EXPECT_EQ (processor.getSampleKitManager().getActiveKit()->id, "kit-good");
        // The failed load left the previous set active and sounding.
        EXPECT_TRUE (noteSounds (processor));

        processor.logger.removeListener (&log);
        processor.releaseResources();
    }
}

TEST (TopBarSetChoice, BrowseLinksGoToThePage)
{
    makeDownloadFolder();
    TopBarFixture f;
    auto& selector = f.bar->getInstrumentComboBox();
    // True asks for the downloaded sets and false for the kits tab URL, in that order.
    selector.browseSetsRequested (true);
    selector.browseSetsRequested (false);
    ASSERT_EQ (f.mainView.calls.size(), 2u);
    EXPECT_EQ (f.mainView.calls[0], "downloaded");
    EXPECT_TRUE (juce::String (f.mainView.calls[1]).endsWith ("?activeTab=kits")) << f.mainView.calls[1];

    // From the empty popup's link, which also closes the popup.
    click (selector);
    ASSERT_TRUE (pumpUntil ([&] { return selector.isPopupShown(); }, 20000));
    ASSERT_TRUE (selector.getMenu().getBrowseButton().isShowing());
    click (selector.getMenu().getBrowseButton());
    EXPECT_TRUE (pumpUntil ([&] { return ! selector.isPopupShown() && findOpenCallOutBox() == nullptr; }, 20000));
    // The link adds one call and closes the popup.
    EXPECT_EQ (f.mainView.calls.size(), 3u);
}

TEST (TopBarKey, AChosenKeyReachesTheEngineAndTheStateAndComesBack)
{
    TopBarFixture f;
    auto& processor = *f.processor;
    auto& keys = f.bar->getKeyComboBox();

    click (keys);
    ASSERT_TRUE (pumpUntil ([&] { return keys.isPopupShown(); }, 20000));
    auto* menu = dynamic_cast<KeyPopupMenu*> (findOpenCallOutBox()->getChildComponent (0));
    ASSERT_NE (menu, nullptr);

    // The switches act inside the open popup without closing it, and only a cell click closes it.
    click (menu->getAccidentalSwitch()); // flat -> sharp, stays open
    click (menu->getModeSwitch());       // C major -> A minor
    EXPECT_TRUE (keys.isPopupShown());
    // Cell 6 in minor with sharps is F# minor, as the expected key below states.
    click (menu->getCell (6));            // F# minor, closes
    ASSERT_TRUE (pumpUntil ([&] { return ! keys.isPopupShown(); }, 20000));

    const Key fSharpMinor (Key::Note::F, Key::Accidental::Sharp, Key::Mode::Minor);
    // The key reaches the engine's bridge, the UI state and the combo box entry.
    ASSERT_TRUE (pumpUntil ([&] { return processor.getDawBridge().getCustomKey() == fSharpMinor; }, 20000));
    ASSERT_TRUE (processor.getUIStateManager().getSelectedKey().has_value());
    EXPECT_EQ (*processor.getUIStateManager().getSelectedKey(), fSharpMinor);
    EXPECT_EQ (keys.getSelectedEntry().key, fSharpMinor);
    EXPECT_EQ (keys.getSelectedEntry().position, 6);

    // Through a saved state into a new instance: its bar shows the key.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    TopBarFixture restored ({ 100, 300, 681, 38 });
    // Only the restored processor's state carries the key, and its bar picks it up asynchronously.
    restored.processor->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE (pumpUntil ([&] { return restored.bar->getKeyComboBox().getSelectedEntry().key == fSharpMinor; }, 20000));
    EXPECT_EQ (*restored.processor->getUIStateManager().getSelectedKey(), fSharpMinor);
}

TEST (TopBarKey, ARestoredKeyNoTableHoldsShowsWithoutTrouble)
{
    TopBarFixture f;
    const Key cFlat (Key::Note::C, Key::Accidental::Flat, Key::Mode::Major);
    f.processor->getDawBridge().setCustomKey (cFlat);
    ASSERT_TRUE (pumpUntil ([&] { return f.bar->getKeyComboBox().getSelectedEntry().key == cFlat; }, 20000));
    // C flat major is given position 11.
    EXPECT_EQ (f.bar->getKeyComboBox().getSelectedEntry().position, 11);

    click (f.bar->getKeyComboBox());
    ASSERT_TRUE (pumpUntil ([&] { return f.bar->getKeyComboBox().isPopupShown(); }, 20000));
    auto* menu = dynamic_cast<KeyPopupMenu*> (findOpenCallOutBox()->getChildComponent (0));
    ASSERT_NE (menu, nullptr);
    // No cell is highlighted for this key.
    for (int i = 0; i < 12; ++i)
        EXPECT_FALSE (menu->getCell (i).isSelected());
    // The mode switch keeps position 11 and gives its relative minor, expected as A flat minor.
    click (menu->getModeSwitch()); // relative minor of position 11: G# / Ab minor
    const Key aFlatMinor (Key::Note::A, Key::Accidental::Flat, Key::Mode::Minor);
    EXPECT_TRUE (pumpUntil ([&] { return f.processor->getDawBridge().getCustomKey() == aFlatMinor; }, 20000))
        << KeyComboBox::describe (f.processor->getDawBridge().getCustomKey());
}

TEST (TopBarHover, BrowseGapSelectorSendsThreeMessages)
{
    TopBarFixture f;
    HoverRecorder recorder (*f.bar);
    // Motion events only: the X pointer stays put, so no event from the server interleaves. The
    // bar's message for each move is delivered before the next move (posted ones would merge).
    auto moveMouse = [&] (juce::Point<int> p)
    {
        // A motion without a button; the pumps and dispatch then deliver this move's change
        // message before the next move.
        sendButton (p, false);
        pumpMessages (20);
        f.bar->dispatchPendingMessages();
    };
    const auto origin = f.bar->getScreenPosition();
    moveMouse (origin + juce::Point<int> (400, 20)); // the bar itself first
    pumpMessages (50);
    // The move onto the bar only sets a starting point, so its ids are dropped.
    recorder.ids.clear();

    moveMouse (f.bar->getBrowseButton().getScreenBounds().getCentre());
    // x = 164 lies in the 8-pixel gap between browse (ending at 160) and the selector (starting at
    // 168), and it still reports browse.
    moveMouse (origin + juce::Point<int> (164, 20));
    moveMouse (f.bar->getInstrumentComboBox().getScreenBounds().getCentre());
    pumpMessages (50);
    EXPECT_EQ (recorder.ids, (std::vector<std::string> { "browse", "browse", "instrument_dropdown" }));

    recorder.ids.clear();
    moveMouse (f.bar->getKeyComboBox().getScreenBounds().getCentre());
    moveMouse (f.bar->getHelpButton().getScreenBounds().getCentre());
    moveMouse (f.bar->getSettingsButton().getScreenBounds().getCentre());
    pumpMessages (50);
    // The help button reports its id as "info".
    EXPECT_EQ (recorder.ids, (std::vector<std::string> { "key", "info", "settings" }));
}

TEST (TopBarBrowse, TheBrowseButtonRunsTheCallbackAndToggles)
{
    TopBarFixture f;
    auto& browse = f.bar->getBrowseButton();
    browse.setToggleState (true, juce::dontSendNotification);
    click (browse);
    EXPECT_EQ (f.browseClicks, 1);
    // The click runs the callback once and flips the toggle from on to off.
    EXPECT_FALSE (browse.getToggleState());
}

TEST (TopBarInstances, ClosingOneEditorLeavesTheOthersPopupOpen)
{
    TopBarFixture first;
    // The second bar sits at another screen position so the two windows do not overlap.
    TopBarFixture second ({ 100, 400, 681, 38 });

    click (first.bar->getKeyComboBox());
    ASSERT_TRUE (pumpUntil ([&] { return first.bar->getKeyComboBox().isPopupShown(); }, 20000));

    second.closeWindow();
    pumpMessages (300);
    // Closing the other editor leaves this popup and its box alone.
    EXPECT_TRUE (first.bar->getKeyComboBox().isPopupShown());
    EXPECT_NE (first.bar->getKeyComboBox().getPopupBox(), nullptr);
    EXPECT_EQ (countVisibleCallOutBoxes(), 1);

    // Its own bar going closes it.
    first.closeWindow();
    // Closing the popup's own window removes its box.
    EXPECT_TRUE (pumpUntil ([] { return countVisibleCallOutBoxes() == 0; }, 20000));
}

TEST (TopBarKey, AKeyChosenInTheMenuShiftsTheSoundByTheEnginesInterval)
{
    // A set whose first loop is a 440 Hz sine in C major, at the host's tempo.
    const auto folder = makeDownloadFolder();
    content_builder::KitBuilder builder ("kit-sine", "Sine");
    builder.audio["loop01.wav"] = content_builder::Entry { content_builder::makeTinyWav (440.0, 22050 * 4, 22050), 0 };
    builder.samples["samples"][0]["key"] = { { "root", "C" }, { "quality", "major" } };
    // The loop's key, C major, is what the engine will shift from.
    builder.samples["samples"][0]["bpm"] = 120;
    builder.write (folder);

    TopBarFixture f;
    auto& processor = *f.processor;
    constexpr double rate = 48000.0;
    processor.setRateAndBufferSizeDetails (rate, 512);
    processor.prepareToPlay (rate, 512);

    auto& selector = f.bar->getInstrumentComboBox();
    click (selector);
    ASSERT_TRUE (pumpUntil ([&] { return selector.isPopupShown(); }, 20000));
    click (*selector.getMenu().getEntries()[0]);
    ASSERT_TRUE (pumpUntil ([&] { return selector.getSelectedEntry().id == "kit-sine"; }, 20000));
    // Sound proves that the loop loaded before pitch is measured.
    ASSERT_TRUE (noteSounds (processor));

    auto measure = [&]
    {
        std::vector<float> left;
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
        // 2 × 48000 / 512 truncates to 187 blocks, about 95 744 samples, with the note-on in the
        // first block only.
        for (int block = 0; block < (int) (2.0 * rate / 512); ++block)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            midi.clear();
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
        }
        midi.addEvent (juce::MidiMessage::noteOff (1, 48), 0);
        processor.processBlock (buffer, midi);
        // After the note-off, 40 silent blocks let the voice end so the next measurement starts
        // clean.
        for (int block = 0; block < 40; ++block)
        {
            juce::MidiBuffer none;
            processor.processBlock (buffer, none);
        }
        // Rising zero crossings between 0.5 s and 1.8 s.
        double first = -1.0, last = -1.0;
        int count = 0;
        // Starting at sample 24000 leaves i - 1 always valid and skips the attack.
        for (size_t i = (size_t) (0.5 * rate); i < (size_t) (1.8 * rate) && i < left.size(); ++i)
        {
            const auto a = left[i - 1], b = left[i];
            if (a < 0.0f && b >= 0.0f)
            {
                // Linear interpolation between the two samples places the crossing inside the
                // sample step.
                const auto t = (double) (i - 1) + (double) (-a / (b - a));
                if (first < 0.0)
                    first = t;
                else
                    ++count;
                last = t;
            }
        }
        // Crossings after the first, divided by the span in seconds, give the frequency, for
        // example 572 cycles over 1.3 s is 440 Hz.
        return count > 0 ? rate * count / (last - first) : 0.0;
    };

    // The set's own key first: no shift.
    ASSERT_TRUE (pumpUntil ([&] { return processor.getDawBridge().getCustomKey() == Key (Key::Note::C, Key::Accidental::None, Key::Mode::Major); }, 20000));
    EXPECT_NEAR (measure(), 440.0, 440.0 * 0.01);

    // D major from the menu: the key rule's interval from C to D, two semitones up.
    const Key dMajor (Key::Note::D, Key::Accidental::None, Key::Mode::Major);
    // The interval comes from the same key rule the engine applies, so the test follows that rule
    // rather than a fixed number.
    const auto interval = Key (Key::Note::C, Key::Accidental::None, Key::Mode::Major).getSemitonesTo (dMajor).first;
    click (f.bar->getKeyComboBox());
    ASSERT_TRUE (pumpUntil ([&] { return f.bar->getKeyComboBox().isPopupShown(); }, 20000));
    auto* menu = dynamic_cast<KeyPopupMenu*> (findOpenCallOutBox()->getChildComponent (0));
    ASSERT_NE (menu, nullptr);
    click (menu->getCell (2));
    ASSERT_TRUE (pumpUntil ([&] { return processor.getDawBridge().getCustomKey() == dMajor; }, 20000));
    // If the interval is 2, this is 440 × 2^(2/12), about 493.9 Hz, checked within 1%.
    const auto expected = 440.0 * std::pow (2.0, interval / 12.0);
    EXPECT_NEAR (measure(), expected, expected * 0.01) << "interval " << interval;
    processor.releaseResources();
}
