#include "ui/editor/SettingsDropdownMenu.h"

#include "foundation/Preferences.h"
#include "foundation/SharedConstants.h"
#include "online/ContentUpdaterSubsystem.h"
#include "online/SessionManager.h"
#include "online/VersionUpdater.h"
#include "processor/AudioPluginAudioProcessor.h"
#include "ui/editor/MainViewActions.h"
#include "ui/editor/SettingsDialog.h"

namespace
{
constexpr int topSpace = 8;
constexpr int rowHeight = 34;
} // namespace

SettingsDropdownMenu::SettingsDropdownMenu (AudioPluginAudioProcessor& p, MainViewActions& mainView,
                                            VersionUpdater& updater, std::function<void()> dismissed)
    : DropdownMenu (std::move (dismissed)), versionUpdater (updater), processor (p)
{
    auto* processorPtr = &processor;
    auto* viewPtr = &mainView;
    auto* updaterPtr = &versionUpdater;
    settingsRow.onClick = [this, processorPtr, viewPtr, updaterPtr]
    {
        dismissEnclosingBox (*this);
        // The dialog's modal loop lets the box delete this menu, and a host may delete the
        // instance with its editor: afterwards only weak handles are used.
        SettingsDialog::launch (*processorPtr, viewPtr->getDialogParent(), *updaterPtr,
                                makeDialogClosedAction (*processorPtr), std::nullopt);
    };
    logOutRow.onClick = [this]
    {
        SessionManager::getInstance().logout();
        dismissEnclosingBox (*this);
    };

    addAndMakeVisible (settingsRow);
    addAndMakeVisible (logOutRow);
}

SettingsDropdownMenu::~SettingsDropdownMenu() = default;

std::function<void()> SettingsDropdownMenu::makeDialogClosedAction (AudioPluginAudioProcessor& processor)
{
    std::weak_ptr<samplekit::SampleKitManager> kits = processor.shareSampleKitManager();
    std::weak_ptr<moodkit::MoodKitManager> moods = processor.shareMoodKitManager();
    std::weak_ptr<ContentMover> mover = processor.shareContentMover();
    return [kits, moods, mover]
    {
        if (auto running = mover.lock(); running != nullptr && running->isRunning())
            return;
        applyDownloadLocation (kits.lock(), moods.lock());
    };
}

void SettingsDropdownMenu::applyDownloadLocation (const std::shared_ptr<samplekit::SampleKitManager>& kits,
                                                  const std::shared_ptr<moodkit::MoodKitManager>& moods)
{
    // As the settings file holds it now (another window may have moved the content), or as
    // this process keeps it when it could not save the folder that holds the sets.
    const auto location = Preferences::getInstance()->readDownloadLocation();

    if (kits != nullptr)
        kits->setKitsDirectory (location);
    if (moods != nullptr)
        moods->setMoodsDirectory (location);
}

void SettingsDropdownMenu::resized()
{
    auto area = getLocalBounds();
    area.removeFromTop (topSpace);
    settingsRow.setBounds (area.removeFromTop (rowHeight));
    logOutRow.setBounds (area.removeFromTop (rowHeight));

    if (versionUpdater.isNewVersionAvailable() || ContentUpdaterSubsystem::hasNewContent())
        settingsRow.setBadgeVisible (true);
}
