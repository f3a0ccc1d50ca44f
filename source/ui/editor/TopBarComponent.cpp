/*
 * Builds the plug-in's top bar: browse button and instrument menu on the left, key menu, help and
 * settings buttons on the right. The constructor registers the bar with the processor, the
 * sample-kit manager, the DAW bridge and each child, and the destructor removes every one of
 * these. Kit scans refresh the instrument menu, newest first. Key choices go from the key menu to
 * the DAW bridge and back. Hovering a child sends a change message naming it. The help and
 * settings menus open in call-out boxes held by safe pointers, so only those are closed on
 * deletion.
 */
#include "ui/editor/TopBarComponent.h"

#include "online/VersionUpdater.h"
#include "ui/editor/DropdownMenu.h"
#include "ui/editor/HelpDropdownMenu.h"
#include "ui/editor/MainViewActions.h"
#include "ui/editor/SettingsDropdownMenu.h"

#include <algorithm>

namespace
{
constexpr int verticalMargin = 10;
constexpr int childHeight = 34;
constexpr int iconButtonWidth = 34;
constexpr int rightGap = 8;
constexpr int keyWidth = 93;
constexpr int browseGap = 8;

constexpr int helpMenuWidth = 208, helpMenuHeight = 256;
constexpr int settingsMenuWidth = 120, settingsMenuHeight = 84;

// Exits the modal state, hides the box and clears the handle, so a second call does nothing; a box
// already deleted is only cleared.
void closeBox (juce::Component::SafePointer<juce::CallOutBox>& box)
{
    if (auto* b = box.getComponent())
    {
        b->exitModalState (0);
        b->setVisible (false);
    }
    box = nullptr;
}
} // namespace

TopBarComponent::TopBarComponent (AudioPluginAudioProcessor& p, VersionUpdater& updater, MainViewActions& view)
    : processor (p),
      versionUpdater (updater),
      mainView (view),
      settingsButton (p, updater),
      instrumentComboBox (p, view)
{
    processor.addListener (this);
    processor.getSampleKitManager().addListener (this);
    keyComboBox.addListener (this);
    // With false, only the child itself reports to this bar, so event.eventComponent in mouseEnter
    // is one of the five children.
    keyComboBox.addMouseListener (this, false);
    helpButton.addListener (this);
    helpButton.addMouseListener (this, false);
    settingsButton.addListener (this);
    settingsButton.addMouseListener (this, false);
    processor.getDawBridge().addListener (this);
    browseButton.addListener (this);
    browseButton.addMouseListener (this, false);
    instrumentComboBox.addListener (this);
    instrumentComboBox.addMouseListener (this, false);

    addAndMakeVisible (browseButton);
    addAndMakeVisible (keyComboBox);
    addAndMakeVisible (instrumentComboBox);
    addAndMakeVisible (helpButton);
    addAndMakeVisible (settingsButton);

    auto& kits = processor.getSampleKitManager();
    // Fills the menu and the key from the state at construction; the listener callbacks keep them
    // current afterwards.
    setInstrumentList (kits.getScannedKits());
    if (auto active = kits.getActiveKit())
        instrumentComboBox.setCurrentSetName (active->name);
    processorStateRestored();
}

TopBarComponent::~TopBarComponent()
{
    // Each listener added in the constructor is removed here, so no callback reaches this bar once
    // it is gone.
    processor.getSampleKitManager().removeListener (this);
    helpButton.removeListener (this);
    helpButton.removeMouseListener (this);
    settingsButton.removeListener (this);
    settingsButton.removeMouseListener (this);
    processor.getDawBridge().removeListener (this);
    browseButton.removeListener (this);
    browseButton.removeMouseListener (this);
    instrumentComboBox.removeListener (this);
    instrumentComboBox.removeMouseListener (this);
    keyComboBox.removeListener (this);
    keyComboBox.removeMouseListener (this);
    processor.removeListener (this);

    // Only the menus this bar opened: another instance's popup in the same process stays.
    closeBox (helpMenuBox);
    closeBox (settingsMenuBox);
    instrumentComboBox.closePopup();
    keyComboBox.closePopup();
}

void TopBarComponent::setInstrumentList (const std::vector<samplekit::SampleKitInfo>& kits)
{
    // Sorts a copy by lastModified, newest first: kits changed at times 5, 9 and 7 come out as 9,
    // 7, 5.
    auto sorted = kits;
    std::sort (sorted.begin(), sorted.end(),
               [] (const auto& a, const auto& b) { return a.lastModified > b.lastModified; });

    // Downloads and the folder watcher rescan often while a person has the menu open; the same
    // list again leaves the rows and the open popup alone, so a click under way still lands.
    const auto same = [] (const samplekit::SampleKitInfo& a, const samplekit::SampleKitInfo& b)
    {
        return a.id == b.id && a.name == b.name && a.version == b.version && a.lastModified == b.lastModified;
    };
    // instrumentListShown makes the first call apply even an empty list. The four-iterator
    // std::equal also compares lengths, so an added or removed kit counts as a change.
    if (instrumentListShown && std::equal (sorted.begin(), sorted.end(), instrumentList.begin(), instrumentList.end(), same))
        return;

    instrumentList = std::move (sorted);
    instrumentListShown = true;
    instrumentComboBox.getMenu().setEntries (instrumentList);

    // An open popup is closed and reopened so it shows the new rows.
    if (instrumentComboBox.isPopupShown())
    {
        instrumentComboBox.closePopup();
        instrumentComboBox.showPopup();
    }
}

void TopBarComponent::buttonClicked (juce::Button* button)
{
    if (button == &helpButton)
    {
        auto* view = &mainView;
        auto* logger = &processor.logger;
        // The factory captures the view and logger pointers, not this bar; the returned box is
        // kept as a safe pointer for closeBox.
        helpMenuBox = &launchDropdownMenu<HelpDropdownMenu> (helpButton, helpMenuWidth, helpMenuHeight,
                                                             [view, logger] (std::function<void()> onDismiss)
                                                             { return std::make_unique<HelpDropdownMenu> (*view, std::move (onDismiss), logger); });
    }
    else if (button == &settingsButton)
    {
        auto* view = &mainView;
        auto* proc = &processor;
        auto* updater = &versionUpdater;
        settingsMenuBox = &launchDropdownMenu<SettingsDropdownMenu> (settingsButton, settingsMenuWidth, settingsMenuHeight,
                                                                     [proc, view, updater] (std::function<void()> onDismiss)
                                                                     { return std::make_unique<SettingsDropdownMenu> (*proc, *view, *updater, std::move (onDismiss)); });
    }
    else if (button == &browseButton)
    {
        // With no handler set, a click on browse does nothing.
        if (onBrowseClicked)
            onBrowseClicked();
    }
}

void TopBarComponent::instrumentComboBoxChanged() {}

void TopBarComponent::sampleKitsScanned (const std::vector<samplekit::SampleKitInfo>& kits)
{
    setInstrumentList (kits);
}

void TopBarComponent::onActiveSampleKitLoaded (const samplekit::SampleKit& kit, bool)
{
    instrumentComboBox.setCurrentSetName (kit.name);
}

void TopBarComponent::keyChanged (KeyComboBox* comboBox)
{
    if (comboBox != &keyComboBox)
        return;
    const auto key = keyComboBox.getSelectedEntry().key;
    // A key picked in the menu goes to both the DAW bridge and the saved UI state;
    // customKeyChanged carries bridge changes back into the menu.
    processor.getDawBridge().setCustomKey (key);
    processor.getUIStateManager().setSelectedKey (key);
}

void TopBarComponent::customKeyChanged (Key newKey)
{
    keyComboBox.setKey (newKey);
}

void TopBarComponent::processorStateRestored()
{
    keyComboBox.setKey (processor.getDawBridge().getCustomKey());
}

void TopBarComponent::mouseEnter (const juce::MouseEvent& event)
{
    const auto* c = event.eventComponent;
    if (c == &browseButton)
        hoveredItemId = "browse";
    else if (c == &instrumentComboBox)
        hoveredItemId = "instrument_dropdown";
    else if (c == &keyComboBox)
        hoveredItemId = "key";
    else if (c == &helpButton)
        hoveredItemId = "info";
    else if (c == &settingsButton)
        hoveredItemId = "settings";
    // Sent on every entry, even when the id is unchanged.
    sendChangeMessage();
}

void TopBarComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::transparentBlack);
}

void TopBarComponent::resized()
{
    const auto w = getWidth();
    // In a 54-high bar the inner height is 34, so y0 is 10; a taller bar centres the 34-pixel row.
    const auto innerHeight = juce::jmax (0, getHeight() - 2 * verticalMargin);
    const auto y0 = verticalMargin + (innerHeight - childHeight) / 2;

    juce::Rectangle<int> area (0, verticalMargin, w, innerHeight);
    auto placeCentred = [y0] (juce::Component& c, juce::Rectangle<int> slice, int width)
    {
        c.setBounds (slice.getX() + (slice.getWidth() - width) / 2, y0, width, childHeight);
    };
    // Slices are cut from the right, each as wide as its child: 34 + 8 + 34 + 8 + 93 = 177 pixels.
    placeCentred (settingsButton, area.removeFromRight (iconButtonWidth), iconButtonWidth);
    area.removeFromRight (rightGap);
    placeCentred (helpButton, area.removeFromRight (iconButtonWidth), iconButtonWidth);
    area.removeFromRight (rightGap);
    placeCentred (keyComboBox, area.removeFromRight (keyWidth), keyWidth);

    // The rest is halved and centred: at 800 wide, 623 are left and the block is 311 wide from x
    // 156. Browse takes 34 of it, the gap 8, and the instrument menu 269.
    const auto left = area.getWidth();
    const auto blockWidth = left / 2;
    juce::Rectangle<int> block ((left - blockWidth) / 2, y0, blockWidth, childHeight);
    // jmin keeps the browse button inside a block narrower than 34.
    browseButton.setBounds (block.removeFromLeft (juce::jmin (iconButtonWidth, block.getWidth())));
    block.removeFromLeft (browseGap);
    instrumentComboBox.setBounds (block);
}
