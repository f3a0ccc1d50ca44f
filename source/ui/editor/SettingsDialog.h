#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <utility>

class AudioPluginAudioProcessor;
class VersionUpdater;

// The kit ids and mood ids a dialog opened from the update banner updates at once.
using PendingContentUpdate = std::optional<std::pair<std::reference_wrapper<const juce::StringArray>,
                                                     std::reference_wrapper<const juce::StringArray>>>;

// The modal settings window.
class SettingsDialog
{
public:
    using Launcher = std::function<void (AudioPluginAudioProcessor&, juce::Component&, VersionUpdater&,
                                         std::function<void()>, PendingContentUpdate)>;

    // Message thread. Shows the dialog and returns once it closed, after running onClose.
    static void launch (AudioPluginAudioProcessor& processor, juce::Component& centreAround,
                        VersionUpdater& versionUpdater, std::function<void()> onClose,
                        PendingContentUpdate pendingUpdate);

    // Tests swap the dialog for a hook (nullptr puts the real one back).
    static void setLauncherForTesting (Launcher launcher);
};
