#pragma once

#include "content/SampleKitInfo.h"
#include "content/SampleKitListener.h"
#include "processor/AudioPluginAudioProcessor.h"
#include "processor/DawBridge.h"
#include "ui/controls/InstrumentComboBox.h"
#include "ui/controls/KeyComboBox.h"
#include "ui/editor/BrowseButton.h"
#include "ui/editor/HelpButton.h"
#include "ui/editor/SettingsButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

class MainViewActions;
class VersionUpdater;

// The strip across the top of the editor: browse button and set selector centred on the left,
// key selector, help and settings buttons at the right. Keeps the set list in step with the
// kit library and the key with DawBridge, and names the element under the mouse.
class TopBarComponent : public juce::Component,
                        public juce::Button::Listener,
                        public DawBridge::Listener,
                        public juce::ChangeBroadcaster,
                        public KeyComboBox::Listener,
                        public AudioPluginAudioProcessor::Listener,
                        public InstrumentComboBox::Listener,
                        public samplekit::Listener
{
public:
    TopBarComponent (AudioPluginAudioProcessor& processor, VersionUpdater& versionUpdater, MainViewActions& mainView);
    ~TopBarComponent() override;

    // Run when the browse button is clicked; the main view sets it right after construction.
    std::function<void()> onBrowseClicked;

    // The main view sets its toggle state (no notification): on with the play screen shown.
    BrowseButton& getBrowseButton() { return browseButton; }
    InstrumentComboBox& getInstrumentComboBox() { return instrumentComboBox; }
    KeyComboBox& getKeyComboBox() { return keyComboBox; }
    HelpButton& getHelpButton() { return helpButton; }
    SettingsButton& getSettingsButton() { return settingsButton; }

    // Id of the element the mouse entered last ("browse", "instrument_dropdown", "key",
    // "info", "settings"); the main view reads it when told of a change.
    std::string getHoveredItemId() const { return hoveredItemId; }

    void setInstrumentList (const std::vector<samplekit::SampleKitInfo>& kits);
    const std::vector<samplekit::SampleKitInfo>& getInstrumentList() const { return instrumentList; }

    // The menu boxes this bar opened, while open.
    juce::CallOutBox* getHelpMenuBox() const { return helpMenuBox.getComponent(); }
    juce::CallOutBox* getSettingsMenuBox() const { return settingsMenuBox.getComponent(); }

    void buttonClicked (juce::Button* button) override;
    void instrumentComboBoxChanged() override;
    void sampleKitsScanned (const std::vector<samplekit::SampleKitInfo>& kits) override;
    void onActiveSampleKitLoaded (const samplekit::SampleKit& kit, bool applyParameters) override;
    void keyChanged (KeyComboBox* comboBox) override;
    void customKeyChanged (Key newKey) override;
    void processorStateRestored() override;

    void mouseEnter (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    AudioPluginAudioProcessor& processor;
    VersionUpdater& versionUpdater;
    MainViewActions& mainView;
    HelpButton helpButton;
    SettingsButton settingsButton;
    InstrumentComboBox instrumentComboBox;
    KeyComboBox keyComboBox;
    BrowseButton browseButton;
    std::vector<samplekit::SampleKitInfo> instrumentList;
    bool instrumentListShown = false; // the menu holds instrumentList
    std::string hoveredItemId;

    juce::Component::SafePointer<juce::CallOutBox> helpMenuBox;
    juce::Component::SafePointer<juce::CallOutBox> settingsMenuBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopBarComponent)
};
