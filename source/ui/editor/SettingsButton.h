#pragma once

#include "online/ContentUpdaterSubsystem.h"
#include "online/VersionUpdater.h"
#include "ui/editor/MenuButton.h"
#include "ui/editor/TopBarButton.h"

class AudioPluginAudioProcessor;

// Opens the settings menu; stays pressed while it is open. A red dot in its top-right corner
// tells of a newer plug-in version or newer set versions.
class SettingsButton : public TopBarButton,
                       public MenuButton,
                       public VersionUpdater::Listener,
                       public ContentUpdaterSubsystem::Listener
{
public:
    enum SettingsColourIds
    {
        badgeColourId = colourids::SettingsButton::badgeColourId,
    };

    SettingsButton (AudioPluginAudioProcessor& processor, VersionUpdater& versionUpdater);
    ~SettingsButton() override;

    void newVersionAvailable (const VersionUpdater::VersionInfo& info) override;
    void newContentAvailable (const ContentUpdaterSubsystem::ContentUpdateInfo& info) override;
    void contentWasUpdated() override;

    // The dot's place; empty when no dot is due.
    juce::Rectangle<int> getBadgeBounds() const;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void paintOverChildren (juce::Graphics& g) override;

private:
    AudioPluginAudioProcessor& processor;
    VersionUpdater& versionUpdater;
    StateIcons settingsIcons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsButton)
};
