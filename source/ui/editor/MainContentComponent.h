#pragma once

#include "content/MoodKitListener.h"
#include "content/SampleKitListener.h"
#include "online/ContentUpdaterSubsystem.h"
#include "online/InternetCheckSubsystem.h"
#include "online/SessionManager.h"
#include "online/VersionUpdater.h"
#include "processor/AudioPluginAudioProcessor.h"
#include "ui/editor/BannerComponent.h"
#include "ui/editor/EmptyStateComponent.h"
#include "ui/editor/FadeArtworkBackgroundRenderer.h"
#include "ui/editor/FullScreenPresenter.h"
#include "ui/editor/MainViewActions.h"
#include "ui/editor/OfflineScreenComponent.h"
#include "ui/editor/OwnedModalWindows.h"
#include "ui/editor/PlayScreenComponent.h"
#include "ui/editor/TopBarComponent.h"
#include "webview/WebViewComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <optional>

// The editor's single child and the hub of the interface: the header (logotypes, top bar) over
// the content area, which shows the library page or the play screen; the offline, update,
// logged-out and onboarding screens over them; the content-update banner above. It listens to
// the content libraries, the online services, the page and the processor and decides what shows.
class MainContentComponent : public juce::Component,
                             public samplekit::Listener,
                             public moodkit::Listener,
                             public juce::ChangeListener,
                             public WebViewComponent::Listener,
                             public VersionUpdater::Listener,
                             public InternetCheckSubsystem::Listener,
                             public OfflineScreenComponent::Listener,
                             public ContentUpdaterSubsystem::Listener,
                             public SessionManager::Listener,
                             public AudioPluginAudioProcessor::Listener,
                             public MainViewActions
{
public:
    // The colours of the applied mood, handed to the background and the play controls.
    struct Colours
    {
        juce::Colour primary, accent, keys, knobs;
        std::optional<juce::Colour> alt;
    };

    // Which artwork the background shows, and whether it fades in.
    enum ArtworkState
    {
        NoKit = 0,
        KitArtworkCurrent = 1,
        KitArtworkPending = 2,
        FadeToKitArtwork = 3,
        FadeToMoodArtwork = 4,
    };

    // LastActiveView values.
    static constexpr int browseView = 0;
    static constexpr int playView = 1;

    explicit MainContentComponent (AudioPluginAudioProcessor& processor);
    ~MainContentComponent() override;

    // Tests and the snapshot program run the page with a stand-in helper program (an empty
    // File puts the real one back); affects views made afterwards.
    static void setPageHelperForTesting (const juce::File& helper);

    // Views.
    void showBrowse();
    void showPlay();
    void showOnboarding() override;
    void showBrowseAt (const juce::String& url) override;
    void showDownloadedSets() override;
    juce::Component& getDialogParent() override { return *this; }

    // Sets, moods and the page theme.
    void applyMood (const moodkit::MoodKit& mood, bool useGradient);
    void applySampleKit (const samplekit::SampleKit& kit);
    void resetArtwork();
    void updateArtworkBackground (bool useGradient);

    void showContentUpdateBanner (const ContentUpdaterSubsystem::ContentUpdateInfo& info);

    // Ends every popup, menu and dialog this view opened (and nothing another editor opened).
    void closeOwnModalComponents();

    // Notifications.
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void internetCheckFailed() override;
    void internetCheckSucceeded() override;
    void retryRequested() override;
    void newVersionAvailable (const VersionUpdater::VersionInfo& info) override;
    void newContentAvailable (const ContentUpdaterSubsystem::ContentUpdateInfo& info) override;
    void contentWasUpdated() override;
    void moodKitChanged (const std::optional<moodkit::MoodKit>& theme) override;
    void loggedIn() override;
    void loggedOut() override;
    void onActiveMoodKitLoaded (const moodkit::MoodKit& mood) override;
    void onActiveSampleKitLoaded (const samplekit::SampleKit& kit, bool applyParameters) override;
    void artworkReady() override;
    void sampleProcessingFinished() override;

    void parentHierarchyChanged() override;
    // Keys that reach the view (from a child that has the focus, or from the editor) close a
    // closeable presentation on Escape.
    bool keyPressed (const juce::KeyPress& key) override { return presenter.keyPressed (key); }
    void resized() override;

    // Parts, for tests and the snapshot program.
    FadeArtworkBackgroundRenderer& getBackground() noexcept { return background; }
    juce::Drawable* getLargeLogotype() const noexcept { return largeLogotype.get(); }
    juce::Drawable* getSmallLogotype() const noexcept { return smallLogotype.get(); }
    juce::Rectangle<int> getLargeLogotypeSlot() const noexcept { return largeLogotypeSlot; }
    juce::Rectangle<int> getSmallLogotypeSlot() const noexcept { return smallLogotypeSlot; }
    BannerComponent& getBanner() noexcept { return banner; }
    TopBarComponent& getTopBar() noexcept { return topBar; }
    WebViewComponent& getWebView() noexcept { return webView; }
    FullScreenPresenter& getPresenter() noexcept { return presenter; }
    OfflineScreenComponent& getOfflineScreen() noexcept { return offlineScreen; }
    juce::Component* getOverlay() const noexcept { return overlay.get(); }
    PlayScreenComponent& getPlayScreen() noexcept { return playScreen; }
    EmptyStateComponent& getEmptyState() noexcept { return emptyState; }
    VersionUpdater& getVersionUpdater() noexcept { return versionUpdater; }
    const Colours& getColours() const noexcept { return colours; }
    int getArtworkState() const noexcept { return artworkState; }
    const juce::Image& getKitArtwork() const noexcept { return kitArtwork; }
    const juce::Image& getMoodForeground() const noexcept { return moodForeground; }
    const juce::StringArray& getKeyLabels() const noexcept { return keyLabels; }
    bool isBrowseToggleOn() noexcept { return topBar.getBrowseButton().getToggleState(); }
    bool isLoggedOut() const noexcept { return isLoggedOutState; }
    bool isUpdateForced() const noexcept { return overlay != nullptr; }

private:
    // While the presenter holds the page, a view switch only changes the remembered view; true then.
    bool rememberWhilePresented (int view);
    void restoreView();
    void browseClicked();
    void setBrowseToggle (bool pageHidden);
    void closeSelectorPopups();
    void openSettingsForUpdate (const juce::StringArray& kitIds, const juce::StringArray& moodIds);
    void applyToControls();
    InternetCheckSubsystem* getInternetCheck() const;

    AudioPluginAudioProcessor& processor;
    VersionUpdater versionUpdater;
    FadeArtworkBackgroundRenderer background;
    std::unique_ptr<juce::Drawable> largeLogotype;
    std::unique_ptr<juce::Drawable> smallLogotype;
    juce::Rectangle<int> largeLogotypeSlot, smallLogotypeSlot; // where the logotypes were placed
    BannerComponent banner;
    TopBarComponent topBar;
    WebViewComponent webView;
    FullScreenPresenter presenter;
    OfflineScreenComponent offlineScreen;
    std::unique_ptr<juce::Component> overlay;
    PlayScreenComponent playScreen;
    EmptyStateComponent emptyState;
    bool emptyStateWasVisible = true;
    bool isLoggedOutState = false; // from a log-out until the next log-in
    Colours colours;
    juce::Image kitArtwork;
    juce::Image moodForeground;
    juce::Image moodMotion;
    juce::Image moodBackground;
    int artworkState = NoKit;

    juce::StringArray keyLabels; // the applied set's sample names, by ascending sample id
    // The modal windows this view opened (the settings dialog, alerts, the folder chooser).
    OwnedModalWindows modalWindows { *this };

    JUCE_DECLARE_WEAK_REFERENCEABLE (MainContentComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
