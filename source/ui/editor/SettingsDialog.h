#pragma once

#include "processor/ContentMover.h"
#include "ui/editor/ContentDetailsComponent.h"
#include "ui/editor/FileBrowserComponent.h"
#include "ui/editor/MoveConfirmationComponent.h"
#include "ui/editor/PluginDetailsComponent.h"
#include "ui/editor/SettingsProgressComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class AudioPluginAudioProcessor;
class Logger;
class VersionUpdater;

namespace async
{
class Executor;
struct ErrorResult;
} // namespace async

// The kit ids and mood ids a dialog opened from the update banner updates at once.
using PendingContentUpdate = std::optional<std::pair<std::reference_wrapper<const juce::StringArray>,
                                                     std::reference_wrapper<const juce::StringArray>>>;

// The modal settings window: the download location (moving the downloaded content when it
// changes), the update of sets with newer versions, and the plug-in's own version.
class SettingsDialog : public juce::Component,
                       public juce::Button::Listener,
                       public FileBrowserComponent::Listener,
                       private ContentMover::Listener
{
public:
    enum class Page
    {
        main = 0,
        confirmMove = 1,
        moving = 2,
        updating = 3
    };

    using Launcher = std::function<void (AudioPluginAudioProcessor&, juce::Component&, VersionUpdater&,
                                         std::function<void()>, PendingContentUpdate)>;

    static constexpr int dialogWidth = 548;
    static constexpr int dialogHeight = 514;

    // Message thread. Shows the dialog and returns once it closed, after running onClose.
    static void launch (AudioPluginAudioProcessor& processor, juce::Component& centreAround,
                        VersionUpdater& versionUpdater, std::function<void()> onClose,
                        PendingContentUpdate pendingUpdate);

    // Tests swap the dialog for a hook (nullptr puts the real one back).
    static void setLauncherForTesting (Launcher launcher);

    SettingsDialog (AudioPluginAudioProcessor& processor, VersionUpdater& versionUpdater);
    ~SettingsDialog() override;

    void buttonClicked (juce::Button* button) override;
    void locationChanged (FileBrowserComponent* browser) override;

    void setPage (Page newPage);
    Page getPage() const noexcept { return page; }
    juce::String getDownloadLocation() const { return downloadLocation; }

    // Runs when the move is confirmed.
    void moveKits();
    void updateKits (const juce::StringArray& kitIds, const juce::StringArray& moodIds, bool closeWhenDone);

    // Ends the modal state of the window holding the dialog; nothing without one.
    void closeDialog();

    // Whether two paths name one folder: by file identity when both exist (symlinks, bind
    // mounts, "..", a trailing "/"), else by path.
    static bool isSameFolder (const juce::String& a, const juce::String& b);

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    // The download location or a folder the listed content lies in: nothing to move there.
    bool isCurrentContentFolder (const juce::String& folder) const;
    void contentMoveProgress (int current, int total) override;
    void contentMoveFinished (const ContentMover::Outcome& outcome) override;

    AudioPluginAudioProcessor& processor;
    VersionUpdater& versionUpdater;
    juce::String downloadLocation;
    Page page = Page::main;
    std::shared_ptr<async::Executor> updateExecutor;

public:
    // The children, public for the dialog's tests and picture views.
    juce::Label titleLabel;
    juce::DrawableButton closeButton { "Close", juce::DrawableButton::ImageStretched };
    juce::Label sectionLabel;
    FileBrowserComponent fileBrowser;
    juce::TextEditor descriptionEditor;
    ContentDetailsComponent contentDetails;
    MoveConfirmationComponent moveConfirmation;
    PluginDetailsComponent pluginDetails;
    SettingsProgressComponent movingProgress { "Moving downloads..." };
    SettingsProgressComponent updatingProgress { "Updating your sets..." };

private:
    std::function<void (int, int)> movingProgressCallback = movingProgress.getProgressCallback();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsDialog)
};
