/*
 * Builds and lays out the editor's main view, and turns notifications into view changes. The
 * constructor adds the children and registers with the libraries, the internet check, the content
 * updater, the session manager, the processor and the version updater. The destructor closes its
 * modal windows, removes those listeners and stops the updater thread. showBrowse and showPlay
 * switch between the page and the play screen and store the choice in the UI state so restoreView
 * can bring it back; while the presenter holds the page, rememberWhilePresented only stores it.
 * Mood and set changes pass through applyMood and applySampleKit into colours, images and
 * artworkState, which updateArtworkBackground hands to the background; once the update overlay
 * exists, isUpdateForced stops most view changes.
 */
#include "ui/editor/MainContentComponent.h"

#include "content/MoodKit.h"
#include "content/SampleKit.h"
#include "foundation/Preferences.h"
#include "foundation/ServiceEnvironment.h"
#include "foundation/SharedConstants.h"
#include "ui/editor/CustomLookAndFeel.h"
#include "ui/editor/Resources.h"
#include "ui/editor/SettingsDialog.h"
#include "ui/editor/UpdateScreenComponent.h"

#include <algorithm>

namespace
{
// Header layout sizes in pixels. resized scales the side margins by the view's width over
// referenceWidth; the other sizes stay fixed.
constexpr int bannerHeight = 48;
constexpr int headerHeight = 78;
constexpr int headerTopMargin = 24;
constexpr int headerBottomMargin = 16;
constexpr float referenceWidth = 1080.0f;
constexpr float headerSideMargin = 32.0f;
constexpr int largeLogoWidth = 116, largeLogoHeight = 25;
constexpr int logoGap = 6;
constexpr int smallLogoSlot = 86, smallLogoHeight = 13;
// Shares of the view's width and height taken by the centred empty-state prompt.
constexpr double emptyStateWidthShare = 0.33;
constexpr double emptyStateHeightShare = 0.15;
// Size handed to the presenter for the onboarding tour page.
constexpr int onboardingWidth = 744, onboardingHeight = 465;

// The two colours of the default mood built by makeDefaultMood.
const juce::Colour paletteDark (0xFF10151E);
const juce::Colour paletteLight (0xFFE1E4EA);

// First section of the content-update banner; the underlined link section follows it, hence the
// trailing space.
const juce::String bannerText = juce::String::fromUTF8 ("Get the latest set versions\xe2\x80\x94newly improved to bring you the best creative experience. ");

// Function-local static shared by every view made afterwards; it is default-constructed until
// setPageHelperForTesting assigns it, and the constructor reads it when it builds webView.
juce::File& pageHelperOverride()
{
    static juce::File helper;
    return helper;
}

// Mood used when neither a set nor the page theme applies: dark primary, alt and knob colours,
// light accent, accent-alt and key colours. No archive is assigned here.
moodkit::MoodKit makeDefaultMood()
{
    moodkit::MoodKit mood;
    mood.colorPrimary = paletteDark;
    mood.colorAlt = paletteDark;
    mood.colorKnobs = paletteDark;
    mood.colorAccent = paletteLight;
    mood.colorAccentAlt = paletteLight;
    mood.colorKeys = paletteLight;
    return mood;
}

// Gives a null image when no stream could be made; otherwise whatever loadFrom yields, which is
// also a null image for data it can't read.
juce::Image decode (std::unique_ptr<juce::InputStream> stream)
{
    if (stream == nullptr)
        return {};
    return juce::ImageFileFormat::loadFrom (*stream);
}

// Scales the drawable to fit box, keeping its aspect ratio and centring it, then repaints.
void placeDrawable (juce::Drawable& drawable, juce::Rectangle<int> box)
{
    drawable.setTransformToFit (box.toFloat(), juce::RectanglePlacement::centred);
    drawable.repaint();
}
} // namespace

// Members initialise in declaration order, so versionUpdater already exists when topBar takes a
// reference to it.
MainContentComponent::MainContentComponent (AudioPluginAudioProcessor& p)
    : processor (p),
      versionUpdater (getWebBaseUrl() + "/plugin/version.json"),
      largeLogotype (resources::largeLogotype()),
      smallLogotype (resources::smallLogotype()),
      topBar (p, versionUpdater, *this),
      webView (p, false, pageHelperOverride()),
      playScreen (p)
{
    setWantsKeyboardFocus (true);

    // Children added later paint above earlier ones: play screen at the bottom, then the
    // logotypes, top bar, empty state, page, presenter, offline screen and banner.
    addAndMakeVisible (playScreen);
    if (largeLogotype != nullptr)
        addAndMakeVisible (*largeLogotype);
    if (smallLogotype != nullptr)
        addAndMakeVisible (*smallLogotype);
    addAndMakeVisible (topBar);

    addChildComponent (emptyState);
    // The prompt shows only while no set is active; clicking it opens the page.
    emptyState.setVisible (processor.getSampleKitManager().getActiveKit() == nullptr);
    emptyState.onClick = [this] { showBrowse(); };

    SessionManager::getInstance().addListener (this);

    addAndMakeVisible (webView);
    webView.addListener (this);
    // The page starts loading the last URL but stays hidden; restoreView, run from
    // parentHierarchyChanged, decides whether it shows.
    webView.goToURL (processor.getUIStateManager().getLastUrl());
    webView.setVisible (false);

    addAndMakeVisible (presenter);

    addChildComponent (offlineScreen);
    offlineScreen.addListener (this);

    addChildComponent (banner);

    topBar.onBrowseClicked = [this] { browseClicked(); };
    playScreen.onMouseDown = [this] { closeSelectorPopups(); };

    processor.getMoodKitManager().addListener (this);
    processor.getSampleKitManager().addListener (this);

    // The internet check may be missing from the processor's subsystems; then no listener is
    // added, and the destructor skips it too.
    if (auto* check = getInternetCheck())
        check->addListener (this);
    ContentUpdaterSubsystem::addListener (this);

    processor.addListener (this);

    // Hover changes on the keyboard and the top bar drive the help text in changeListenerCallback.
    playScreen.getKeyboard().addChangeListener (this);
    topBar.addChangeListener (this);

    // Starts from the default mood and an empty set, so colours, key labels and artwork state are
    // defined before any set loads.
    resetArtwork();

    background.setColour (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    background.attachTo (*this);

    // The listener is added before the thread starts, so the first check already has someone to
    // report to.
    versionUpdater.addListener (this);
    versionUpdater.startThread();
}

MainContentComponent::~MainContentComponent()
{
    // Runs first, while every child and the version updater still exist for the windows that refer
    // to them.
    closeOwnModalComponents();

    processor.getMoodKitManager().removeListener (this);
    processor.getSampleKitManager().removeListener (this);

    if (auto* check = getInternetCheck())
        check->removeListener (this);
    ContentUpdaterSubsystem::removeListener (this);

    processor.removeListener (this);

    topBar.removeChangeListener (this);

    webView.removeListener (this);
    offlineScreen.removeListener (this);
    SessionManager::getInstance().removeListener (this);
    versionUpdater.removeListener (this);

    // Waits up to 1000 ms for the update thread to finish before the members are destroyed.
    versionUpdater.stopThread (1000);

    // The presenter goes before the page it may still hold, and gives it back first.
    presenter.dismiss();
}

void MainContentComponent::setPageHelperForTesting (const juce::File& helper)
{
    pageHelperOverride() = helper;
}

// Looks the check up by id on every call; null when it is absent or isn't an
// InternetCheckSubsystem.
InternetCheckSubsystem* MainContentComponent::getInternetCheck() const
{
    const auto it = processor.subsystems.find (SubsystemId::InternetCheck);
    if (it == processor.subsystems.end())
        return nullptr;
    return dynamic_cast<InternetCheckSubsystem*> (it->second.get());
}

//==============================================================================
void MainContentComponent::resized()
{
    const int width = getWidth();
    const int height = getHeight();

    // The presenter covers the whole view, banner and header included.
    presenter.setBounds (0, 0, width, height);

    // For example, 1080×700 gives a 356×105 prompt at (362, 297).
    const int emptyW = (int) (width * emptyStateWidthShare);
    const int emptyH = (int) (height * emptyStateHeightShare);
    emptyState.setBounds ((width - emptyW) / 2, (height - emptyH) / 2, emptyW, emptyH);

    int top = 0;
    // While visible, the banner takes up to bannerHeight at the top, and the header and content
    // start below it.
    if (banner.isVisible())
    {
        top = juce::jmin (bannerHeight, height);
        banner.setBounds (0, 0, width, top);
    }
    const int rest = height - top;

    // Worked example with width 1080, height 700 and no banner: row 78, pad 24, so y is 24 and h
    // is 38; s is 1, x is 32 and 1016 pixels lie between the side margins.
    const int row = juce::jmin (headerHeight, rest);
    const int pad = juce::jmin (headerTopMargin, row);
    const int y = top + pad;
    const int h = juce::jmax (0, row - pad - headerBottomMargin);
    const float s = (float) width / referenceWidth;
    int x = (int) (headerSideMargin * s);
    int available = width - (int) (2.0f * headerSideMargin * s);

    // The large slot keeps its full size; when less room is available it shifts left by half the
    // shortfall. In the example it is 116×25 at (32, 30).
    const int large = juce::jmin (largeLogoWidth, available);
    largeLogotypeSlot = { x + (large - largeLogoWidth) / 2, y + (h - largeLogoHeight) / 2, largeLogoWidth, largeLogoHeight };
    if (largeLogotype != nullptr)
        placeDrawable (*largeLogotype, largeLogotypeSlot);
    x += large;
    available -= large;

    // The gap and the small slot shrink to whatever is left. The small logotype sits one pixel
    // below centre, at (154, 37) in the example, and the top bar gets the remainder, (240, 24,
    // 808, 38).
    const int gap = juce::jmin (logoGap, available);
    x += gap;
    available -= gap;

    const int small = juce::jmin (smallLogoSlot, available);
    smallLogotypeSlot = { x + (small - smallLogoSlot) / 2, y + (h - smallLogoHeight) / 2 + 1, smallLogoSlot, smallLogoHeight };
    if (smallLogotype != nullptr)
        placeDrawable (*smallLogotype, smallLogotypeSlot);
    x += small;
    available -= small;

    topBar.setBounds (x, y, available, h);

    // Everything below the header, (0, 78, 1080, 622) in the example; the page, play screen,
    // overlay and offline screen all share it.
    const juce::Rectangle<int> content (0, top + row, width, rest - row);
    // The presenter places the page it holds; the page comes back to the content area as it is now.
    if (presenter.getPresentedComponent() == &webView)
        presenter.setBoundsOnReturn (content);
    else
        webView.setBounds (content);
    playScreen.setBounds (content);
    if (overlay != nullptr)
        overlay->setBounds (content);
    offlineScreen.setBounds (content);

    // Tells the background how much of the top the banner covers, then refits it.
    background.setCoveredTop (top);
    background.updateBounds();
}

void MainContentComponent::parentHierarchyChanged()
{
    // Runs when the view gains or loses a parent: refits the background and reapplies the stored
    // view.
    background.updateBounds();
    restoreView();
}

//==============================================================================
void MainContentComponent::restoreView()
{
    // Any stored value other than playView opens the page.
    if (processor.getUIStateManager().getLastActiveView() == playView)
        showPlay();
    else
        showBrowse();
}

void MainContentComponent::showBrowse()
{
    // Both view switches do nothing once the update overlay exists, and only record the choice
    // while the presenter holds the page.
    if (isUpdateForced())
        return;
    if (rememberWhilePresented (browseView))
        return;

    webView.setVisible (true);
    processor.getUIStateManager().setLastActiveView (browseView);

    // The page's own theme colours the view if it has sent one, without a gradient; otherwise the
    // default mood and an empty set apply.
    if (webView.theme.has_value())
        applyMood (*webView.theme, false);
    else
        resetArtwork();

    setBrowseToggle (false);
}

void MainContentComponent::showPlay()
{
    if (isUpdateForced())
        return;
    if (rememberWhilePresented (playView))
        return;

    // Anything loaded on the processor's transport is stopped on leaving the page.
    auto& transport = processor.getTransport();
    if (transport.hasSource())
        transport.stop();

    webView.setVisible (false);
    processor.getUIStateManager().setLastActiveView (playView);

    // The reset comes first so a missing mood or set leaves the defaults rather than the page
    // theme; the mood then applies with its gradient, followed by the set's artwork and labels.
    resetArtwork();
    if (const auto mood = processor.getMoodKitManager().getActiveMoodKit())
        applyMood (*mood, true);
    if (const auto kit = processor.getSampleKitManager().getActiveKit())
        applySampleKit (*kit);

    setBrowseToggle (true);
}

void MainContentComponent::browseClicked()
{
    // The button toggles by the page's current visibility.
    if (webView.isVisible())
        showPlay();
    else
        showBrowse();
}

bool MainContentComponent::rememberWhilePresented (int view)
{
    // The presenter holds the page (the log-in page, the tour): hiding it would leave the view
    // dimmed with nothing to use. The switch is remembered and shown when the page comes back.
    if (presenter.getPresentedComponent() != &webView)
        return false;

    processor.getUIStateManager().setLastActiveView (view);
    // When the page comes back, the presenter shows it only if browse was the last request.
    presenter.setVisibilityOnReturn (view == browseView);
    return true;
}

void MainContentComponent::showBrowseAt (const juce::String& url)
{
    // The page navigates even if showBrowse then declines because the update is forced or the page
    // is being presented.
    webView.goToURL (url);
    showBrowse();
}

void MainContentComponent::showDownloadedSets()
{
    // Same as showBrowseAt: the page is told first, whether or not the switch then happens.
    webView.sendDownloaded();
    showBrowse();
}

void MainContentComponent::showOnboarding()
{
    if (isUpdateForced())
        return;

    // Stored so the completion handler can send the page back to it after the tour.
    const auto previousUrl = processor.getUIStateManager().getLastUrl();
    webView.goToURL (getWebBaseUrl() + "/onboarding-video");
    // The completion lambda holds a weak reference because it may run after this view is
    // destroyed; in that case it does nothing.
    presenter.present (&webView, true, onboardingWidth, onboardingHeight,
                       [weakThis = juce::WeakReference<MainContentComponent> (this), previousUrl]
                       {
                           if (weakThis == nullptr)
                               return;
                           weakThis->webView.goToURL (previousUrl);
                           // A view switch asked for during the tour takes effect now.
                           weakThis->restoreView();
                       });
}

void MainContentComponent::setBrowseToggle (bool pageHidden)
{
    topBar.getBrowseButton().setToggleState (pageHidden, juce::dontSendNotification);
}

void MainContentComponent::closeSelectorPopups()
{
    // Only the popups of this view's own selectors: another instance's may be modal too.
    if (topBar.getInstrumentComboBox().isPopupShown())
        topBar.getInstrumentComboBox().closePopup();
    if (topBar.getKeyComboBox().isPopupShown())
        topBar.getKeyComboBox().closePopup();
}

void MainContentComponent::closeOwnModalComponents()
{
    closeSelectorPopups();

    // Either menu box may be null; each open one leaves its modal state with result 0 and is
    // hidden.
    for (auto* box : { topBar.getHelpMenuBox(), topBar.getSettingsMenuBox() })
    {
        if (box != nullptr)
        {
            box->exitModalState (0);
            box->setVisible (false);
        }
    }

    // The settings dialog refers to this view's version updater: it goes now, not when its
    // loop returns; so do the windows opened from it and every alert of this view.
    modalWindows.closeAll();
}

//==============================================================================
void MainContentComponent::internetCheckFailed()
{
    if (isUpdateForced())
        return;

    // Any presentation ends, and the offline screen replaces the page, top bar and play screen.
    presenter.dismiss();
    const bool alreadyOffline = offlineScreen.isVisible();
    offlineScreen.setVisible (true);
    webView.setVisible (false);
    topBar.setVisible (false);
    playScreen.setVisible (false);
    // Only the first failure of a run saves the prompt's visibility; later failures would
    // otherwise save the hidden state set just below.
    if (! alreadyOffline)
        emptyStateWasVisible = emptyState.isVisible();
    emptyState.setVisible (false);
    resetArtwork();
}

void MainContentComponent::internetCheckSucceeded()
{
    if (isUpdateForced())
        return;

    offlineScreen.setVisible (false);
    topBar.setVisible (true);
    playScreen.setVisible (true);
    // Brings back the prompt as it was and the stored view, then the log-in page again if a
    // log-out came in the meantime.
    emptyState.setVisible (emptyStateWasVisible);
    restoreView();
    if (isLoggedOutState)
        presenter.present (&webView, false, -1, -1);
}

void MainContentComponent::retryRequested()
{
    // Reloads the last URL in the page.
    webView.goToURL (processor.getUIStateManager().getLastUrl());
}

void MainContentComponent::newVersionAvailable (const VersionUpdater::VersionInfo& info)
{
    // Only info flagged belowMinimum forces the update screen; any other version notice is ignored
    // here.
    if (! info.belowMinimum)
        return;

    closeOwnModalComponents();
    // Removes every child, counting down so the indices stay valid; only the logotypes are added
    // back, with their visibility unchanged. The new overlay makes isUpdateForced true from now
    // on, and resized places it in the content area.
    for (int i = getNumChildComponents(); --i >= 0;)
        removeChildComponent (i);

    if (largeLogotype != nullptr)
        addChildComponent (*largeLogotype);
    if (smallLogotype != nullptr)
        addChildComponent (*smallLogotype);

    overlay = std::make_unique<UpdateScreenComponent> (info, &processor.logger);
    addAndMakeVisible (*overlay);
    resized();
}

void MainContentComponent::newContentAvailable (const ContentUpdaterSubsystem::ContentUpdateInfo& info)
{
    showContentUpdateBanner (info);
}

void MainContentComponent::contentWasUpdated()
{
    // Relayout lets the header move back up once the banner is hidden.
    banner.hide();
    resized();
}

void MainContentComponent::showContentUpdateBanner (const ContentUpdaterSubsystem::ContentUpdateInfo& info)
{
    if (isUpdateForced())
        return;

    // Both sections are rebuilt on each call, so the link always opens settings with the latest
    // ids; the lambda captures copies of the two id lists.
    banner.clearSections();
    banner.addSection (bannerText, CustomLookAndFeel::getMediumFont (14.0f), {});
    banner.addSection ("Update", CustomLookAndFeel::getMediumBoldUnderlinedFont (14.0f),
                       [this, kitIds = info.kitIds, moodIds = info.moodIds] { openSettingsForUpdate (kitIds, moodIds); });
    // The banner lays out its own sections first, then resized gives it its band and pushes the
    // header and content down.
    banner.resized();
    banner.show();
    resized();
}

void MainContentComponent::openSettingsForUpdate (const juce::StringArray& kitIds, const juce::StringArray& moodIds)
{
    // Blocks until the dialog closes; this view may be gone by then, so nothing follows.
    SettingsDialog::launch (processor, *this, versionUpdater, {}, PendingContentUpdate { { std::cref (kitIds), std::cref (moodIds) } });
}

void MainContentComponent::loggedOut()
{
    // The banner goes on every log-out notice, even a repeated one or one that arrives with the
    // update forced.
    banner.dismiss();
    if (isLoggedOutState || isUpdateForced())
        return;
    // The news comes posted: a log-in may have overtaken it (the page reports nobody signed in as
    // it loads, and a person can sign in before this arrives on a busy machine). Clearing the
    // page's cookies now would take the new session with the old one.
    if (SessionManager::getInstance().isLoggedIn())
        return;

    // Until loggedIn clears the flag, the page, with its cookies cleared and told of the log-out,
    // is presented as the log-in page.
    isLoggedOutState = true;
    webView.clearCookies();
    webView.sendLogout();
    presenter.present (&webView, false, -1, -1);
}

void MainContentComponent::loggedIn()
{
    // Acts only after loggedOut has set the flag.
    if (! isLoggedOutState || isUpdateForced())
        return;

    isLoggedOutState = false;
    webView.goToURL (getWebBaseUrl());
    presenter.dismiss();
    restoreView();

    // The onboarding setting is read and then cleared, so the tour opens on this log-in only if
    // the setting was on, and not on later log-ins.
    if (auto* settings = Preferences::getInstance()->getUserSettings())
    {
        const bool onboard = settings->getBoolValue (SettingsKeys::onboardOnLaunch, SettingsKeys::onboardOnLaunchDefault);
        settings->setValue (SettingsKeys::onboardOnLaunch, false);
        if (onboard)
            showOnboarding();
    }

    // Relayout after the presenter has let go of the page.
    resized();
}

void MainContentComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto& help = playScreen.getFXSection().getOutputBus().getTooltip();
    auto& keyboard = playScreen.getKeyboard();

    if (source == &keyboard)
    {
        const int note = keyboard.getHoveredNote();
        const int pitchClass = note % 12; // negative for negative notes, as intended
        // Notes whose pitch class has its bit set in 0x54A get modifier help; other notes, and any
        // negative note, show the key's label as the title.
        if (pitchClass >= 0 && ((0x54A >> pitchClass) & 1) != 0)
            help.showModifierHelp (note);
        else
            help.setTitle (keyboard.getKeyLabel (note));
    }
    else if (source == &topBar)
    {
        // Top-bar hovers show help for the hovered item's id.
        const auto id = topBar.getHoveredItemId();
        help.showTopBarHelp (id);
    }
}

void MainContentComponent::sampleProcessingFinished()
{
    // The keyboard takes key focus again once sample processing has finished.
    playScreen.getKeyboard().setWantsKeyboardFocus (true);
}

//==============================================================================
void MainContentComponent::applyMood (const moodkit::MoodKit& mood, bool useGradient)
{
    colours.knobs = mood.colorKnobs;
    colours.keys = mood.colorKeys;
    colours.primary = mood.colorPrimary;
    colours.accent = mood.colorAccent;
    colours.alt = mood.colorAlt;

    // The images come from the mood's archive; without one, all three are cleared so the previous
    // mood's artwork can't remain.
    if (mood.archive != nullptr)
    {
        moodForeground = decode (mood.createForegroundArtworkStream());
        moodMotion = decode (mood.createMotionImageStream());
        moodBackground = decode (mood.createBackgroundArtworkStream());
    }
    else
    {
        moodForeground = {};
        moodMotion = {};
        moodBackground = {};
    }

    updateArtworkBackground (useGradient);
    applyToControls();
}

void MainContentComponent::updateArtworkBackground (bool useGradient)
{
    // A gradient only when asked for and the mood has an alt colour; otherwise a flat primary.
    if (useGradient && colours.alt.has_value())
        background.setColours (colours.primary, *colours.alt);
    else
        background.setColour (colours.primary);

    // Layer 0 gets the mood background, layer 1 the motion image.
    background.setImage (0, moodBackground);
    background.setImage (1, moodMotion);

    // Valid set artwork wins and fades in only on FadeToKitArtwork, which then settles as
    // KitArtworkCurrent. Without it, FadeToMoodArtwork fades back to the mood foreground once and
    // becomes NoKit, KitArtworkPending shows no artwork until artworkReady, and any other state
    // shows the mood foreground with no fade.
    if (kitArtwork.isValid())
    {
        const bool fade = artworkState == FadeToKitArtwork;
        background.setArtwork (kitArtwork, fade);
        if (fade)
            artworkState = KitArtworkCurrent;
    }
    else if (artworkState == FadeToMoodArtwork)
    {
        background.setArtwork (moodForeground, true);
        artworkState = NoKit;
    }
    else if (artworkState == KitArtworkPending)
    {
        background.setArtwork ({}, false);
    }
    else
    {
        background.setArtwork (moodForeground, false);
    }
}

void MainContentComponent::applySampleKit (const samplekit::SampleKit& kit)
{
    auto& kits = processor.getSampleKitManager();
    // An empty id means no set, as resetArtwork passes. The artwork counts as current only if it
    // is valid and up to date for this id; otherwise it stays pending until artworkReady.
    if (! kit.id.empty())
    {
        kitArtwork = kits.getArtwork();
        artworkState = kitArtwork.isValid() && kits.isArtworkUpToDate (kit.id) ? KitArtworkCurrent : KitArtworkPending;
    }
    else
    {
        kitArtwork = {};
        artworkState = NoKit;
    }

    updateArtworkBackground (true);

    // The labels follow ascending sample id whatever the container's order; ids 2, 0, 1 give the
    // labels of 0, 1, 2. The pointers are into kit and are used only within this call.
    std::vector<const samplekit::Sample*> samples;
    samples.reserve (kit.samples.size());
    for (const auto& entry : kit.samples)
        samples.push_back (&entry.second);
    std::sort (samples.begin(), samples.end(), [] (const auto* a, const auto* b) { return a->id < b->id; });

    keyLabels.clear();
    for (const auto* sample : samples)
        keyLabels.add (juce::String::fromUTF8 (sample->name.c_str()));

    playScreen.getKeyboard().setKeyLabelsAndColours (keyLabels, colours.primary, colours.accent, colours.knobs, colours.keys);
    playScreen.getFXSection().setColours (colours.accent, colours.primary, colours.knobs, colours.keys);
    auto& artist = playScreen.getArtistDescription();
    artist.setArtist (juce::String::fromUTF8 (kit.artistDescription.c_str()), juce::String::fromUTF8 (kit.artistUrl.c_str()));
    artist.setLinkColour (colours.accent);
    artist.setTextColour (colours.keys);
}

void MainContentComponent::applyToControls()
{
    // The same colour handoff as applySampleKit, but the key labels are left as they are.
    playScreen.getKeyboard().setColours (colours.primary, colours.accent, colours.knobs, colours.keys);
    playScreen.getFXSection().setColours (colours.accent, colours.primary, colours.knobs, colours.keys);
    auto& artist = playScreen.getArtistDescription();
    artist.setLinkColour (colours.accent);
    artist.setTextColour (colours.keys);
}

void MainContentComponent::resetArtwork()
{
    // The mood goes first; the empty set then sets NoKit, so the background ends on the default
    // mood's foreground.
    applyMood (makeDefaultMood(), false);
    applySampleKit (samplekit::SampleKit {});
}

//==============================================================================
void MainContentComponent::onActiveSampleKitLoaded (const samplekit::SampleKit& kit, bool applyParameters)
{
    // The set's mood is loaded by id; a failure is only logged, and the set still applies.
    if (! kit.moodId.empty())
    {
        auto& moods = processor.getMoodKitManager();
        if (moods.loadMoodKitById (kit.moodId) == nullptr)
            processor.logger.log (Logger::Error, Logger::App, "MainContentComponent::onActiveSampleKitLoaded",
                                  "MoodKitManager", "Load mood failed", moods.getLastError());
    }

    // Hidden even when the update is forced, because the return comes after this.
    emptyState.setVisible (false);

    if (isUpdateForced())
        return;

    // A load that applies parameters switches to play, which applies the set itself; otherwise the
    // set is applied only if the play screen is already showing.
    if (applyParameters)
        showPlay();
    else if (! webView.isVisible() && playScreen.isVisible())
        applySampleKit (kit); // a restored set: the play view shows its keys and artwork too
}

void MainContentComponent::onActiveMoodKitLoaded (const moodkit::MoodKit& mood)
{
    // Ignored while the page shows, whose theme colours the view then.
    if (webView.isVisible())
        return;
    applyMood (mood, true);
}

void MainContentComponent::artworkReady()
{
    // Picks the next state from the manager's image: no image fades back to the mood, the same
    // image settles as current, and a new image is stored and fades in.
    const auto image = processor.getSampleKitManager().getArtwork();
    if (! image.isValid())
    {
        artworkState = FadeToMoodArtwork;
    }
    else if (image == kitArtwork)
    {
        artworkState = KitArtworkCurrent;
    }
    else
    {
        kitArtwork = image;
        artworkState = FadeToKitArtwork;
    }

    // Shown at once only on the play view; while the page shows, showPlay later recomputes the
    // artwork from the set.
    if (! webView.isVisible())
        updateArtworkBackground (true);
}

void MainContentComponent::moodKitChanged (const std::optional<moodkit::MoodKit>& theme)
{
    // Page theme updates colour the view, without a gradient, only while the page shows and isn't
    // held by the presenter.
    if (webView.isVisible() && presenter.getPresentedComponent() != &webView && theme.has_value())
        applyMood (*theme, false);
}
