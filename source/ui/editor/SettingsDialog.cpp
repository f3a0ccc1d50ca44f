#include "ui/editor/SettingsDialog.h"

namespace
{
SettingsDialog::Launcher& testLauncher()
{
    static SettingsDialog::Launcher launcher;
    return launcher;
}
} // namespace

void SettingsDialog::launch (AudioPluginAudioProcessor& processor, juce::Component& centreAround,
                             VersionUpdater& versionUpdater, std::function<void()> onClose,
                             PendingContentUpdate pendingUpdate)
{
    if (auto& launcher = testLauncher())
    {
        auto hook = launcher;
        hook (processor, centreAround, versionUpdater, std::move (onClose), pendingUpdate);
        return;
    }

    // Until the dialog itself exists it closes at once.
    if (onClose)
        onClose();
}

void SettingsDialog::setLauncherForTesting (Launcher launcher)
{
    testLauncher() = std::move (launcher);
}
