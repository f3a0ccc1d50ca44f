#pragma once

#include "ui/editor/DropdownMenu.h"
#include "ui/editor/DropdownMenuItem.h"

#include <memory>

class AudioPluginAudioProcessor;

namespace samplekit
{
class SampleKitManager;
}

namespace moodkit
{
class MoodKitManager;
}
class MainViewActions;
class VersionUpdater;

// The settings button's menu: the settings dialog and logging out.
class SettingsDropdownMenu : public DropdownMenu
{
public:
    SettingsDropdownMenu (AudioPluginAudioProcessor& processor, MainViewActions& mainView,
                          VersionUpdater& versionUpdater, std::function<void()> onDismiss);
    ~SettingsDropdownMenu() override;

    void resized() override;

    DropdownMenuItem& getSettingsRow() { return settingsRow; }
    DropdownMenuItem& getLogOutRow() { return logOutRow; }

    // The action run once the settings dialog closed: applyDownloadLocation for the instance,
    // unless a move still runs (the dialog went mid-move): the move points every library
    // itself, and only once the content is in place.
    static std::function<void()> makeDialogClosedAction (AudioPluginAudioProcessor& processor);

    // After the dialog: points both libraries at the stored download location (each rescans
    // only when its folder changed); a library already gone is left out.
    static void applyDownloadLocation (const std::shared_ptr<samplekit::SampleKitManager>& kits,
                                       const std::shared_ptr<moodkit::MoodKitManager>& moods);

private:
    VersionUpdater& versionUpdater;
    AudioPluginAudioProcessor& processor;
    DropdownMenuItem settingsRow { "Settings", nullptr, {} };
    DropdownMenuItem logOutRow { "Log out", nullptr, {} };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsDropdownMenu)
};
