/*
 * Drives the plugin's MainContentComponent inside a real processor and editor, against a local
 * content service, checking layout, stacking order, view switching, session and connection
 * changes, forced updates, banners, modal windows, artwork and parameter binding. The MainViewTest
 * fixture points the settings at the service, waits for a log-out to be heard, and writes one kit
 * with its mood into a fresh downloads folder. TearDown destroys the editor before the processor,
 * pumping messages in between. openEditor creates the processor when needed and finds the view
 * among the editor's children. Most checks poll with pumpUntil, because the view reacts on later
 * turns of the message loop.
 */
#include "MouseDriver.h"

#include "foundation/Preferences.h"
#include "foundation/ServiceEnvironment.h"
#include "foundation/SharedConstants.h"
#include "online/ContentUpdaterSubsystem.h"
#include "online/InternetCheckSubsystem.h"
#include "online/SessionManager.h"
#include "support/SessionChange.h"
#include "processor/AudioPluginAudioProcessor.h"
#include "support/ContentBuilder.h"
#include "support/ContentService.h"
#include "support/StubPageHelper.h"
#include "support/TestEnvironment.h"
#include "ui/controls/HelpTexts.h"
#include "ui/controls/OutputBusTooltip.h"
#include "ui/editor/AlertDialog.h"
#include "ui/editor/BrowserOpener.h"
#include "ui/editor/CustomLookAndFeel.h"
#include "ui/editor/MainContentComponent.h"
#include "ui/editor/OwnedModalWindows.h"
#include "ui/editor/SettingsDialog.h"
#include "ui/editor/SettingsDropdownMenu.h"
#include "ui/editor/UpdateScreenComponent.h"

#include <gtest/gtest.h>

using testing_support::ContentService;
using testing_support::pumpMessages;
using testing_support::pumpUntil;
using Kind = WebViewComponent::Request::Kind;

namespace
{
// Builds a juce::var holding a DynamicObject from name and value pairs; nested calls build the
// override documents written to the service.
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* o = new juce::DynamicObject();
    for (const auto& [name, value] : properties)
        o->setProperty (name, value);
    return juce::var (o);
}

using testing_support::stubPageHelper;

class MainViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every test talks to the shared content service, so nothing can run without it.
        ASSERT_TRUE (service.isRunning());
        // Installed for every test and cleared again in TearDown.
        MainContentComponent::setPageHelperForTesting (stubPageHelper());
        service.pointSettingsHere();
        // Empty overrides, so no version, banner or artwork setting is carried over from a
        // previous test.
        service.writeOverrides ({});
        // Its news has reached every listener before any view of the test is made.
        logOutAndWait();

        // A fresh folder per test, made the download location so only this test's kit and mood are
        // found there.
        downloads = testing_support::makeTempFolder ("downloads");
        settings().setValue (SettingsKeys::downloadLocation, downloads.getFullPathName());
        // Removed so the onboarding flag starts unset; the log-in test later reads it with a
        // default of true.
        settings().removeValue (SettingsKeys::onboardOnLaunch);
        settings().removeValue (SettingsKeys::lastLoadedKitLocation); // no set comes back by itself

        // A set whose samples come shuffled, named after their ids, in a mood with pictures and alt.
        content_builder::KitBuilder kit (kitId, "Shell Kit");
        kit.meta["moodId"] = moodId;
        auto list = kit.samples["samples"];
        auto shuffled = nlohmann::json::array();
        // A fixed shuffle of the 16 sample indices, each sample renamed after its id, so the
        // expected sorted labels Sample 1 to Sample 16 can only come from ordering by id.
        for (int i : { 7, 0, 15, 3, 11, 1, 9, 4, 13, 2, 6, 14, 5, 10, 8, 12 })
        {
            auto sample = list[(size_t) i];
            sample["name"] = "Sample " + std::to_string ((int) sample["id"]);
            shuffled.push_back (sample);
        }
        kit.samples["samples"] = shuffled;
        kit.meta["artistDescription"] = "Shell Artist plays here.";
        kit.meta["artistUrl"] = "https://example.test/artists/shell";
        kit.write (downloads);
        kit.write (service.getContentFolder());

        content_builder::MoodBuilder mood (moodId, "Shell Mood");
        // Becomes the background's bottom colour 0xFF000010 once the kit is loaded.
        mood.meta["colorAlt"] = "FF000010";
        mood.write (downloads);
    }

    void TearDown() override
    {
        // The editor is reset before the processor that created it, with messages pumped between
        // steps so queued callbacks run while what they refer to still exists.
        editor.reset();
        pumpMessages (30);
        processor.reset();
        pumpMessages (30);
        SessionManager::getInstance().logout();
        pumpMessages (30);
        service.pointSettingsHere();
        service.writeOverrides ({});
        MainContentComponent::setPageHelperForTesting ({});
    }

    // The Preferences singleton's user settings file, shared by the whole process.
    static juce::PropertiesFile& settings() { return *Preferences::getInstance()->getUserSettings(); }

    static void logOutAndWait()
    {
        // Waits up to 20 s until the change reaches listeners. An ASSERT failing inside this
        // helper ends only the helper, not the calling test.
        ASSERT_TRUE (testing_support::sessionChangeHeard ([] { SessionManager::getInstance().logout(); }, 20000));
    }

    static void logInAndWait (const juce::String& token)
    {
        ASSERT_TRUE (testing_support::sessionChangeHeard ([&] { SessionManager::getInstance().login (token); }, 20000));
    }

    void makeProcessor()
    {
        processor = std::make_unique<AudioPluginAudioProcessor>();
        // Gives the new processor's start-up work some turns of the message loop.
        pumpMessages (50);
    }

    MainContentComponent& openEditor()
    {
        if (processor == nullptr)
            makeProcessor();
        // Length of the page helper's log so far, so waitForFirstPageLoad reads only answers given
        // after this editor opened.
        stubLogStart = (int) stubLog().loadFileAsString().length();
        editor.reset (processor->createEditor());
        // The view is looked up among the editor's direct children; the last MainContentComponent
        // found is kept.
        for (auto* child : editor->getChildren())
            if (auto* found = dynamic_cast<MainContentComponent*> (child))
                view = found;
        pumpMessages (30);
        return *view;
    }

    // An editor whose page has loaded, signed in, with the page's requests so far forgotten.
    MainContentComponent& openSignedInEditor()
    {
        auto& main = openEditor();
        waitForFirstPageLoad();
        logInAndWait ("token");
        // Waits until the presenter has no actions queued from the log-in before the page's
        // requests are cleared.
        pumpUntil ([&] { return main.getPresenter().getNumPendingActions() == 0; });
        main.getWebView().clearRequests();
        return main;
    }

    // What the stand-in page helpers of this test program received, one after the other.
    static juce::File stubLog() { return stubPageHelper().getSiblingFile ("received.log"); }

    // The stand-in page reports every load as finished (and so the service as reachable):
    // wait until the first one is through before the connection is taken away. The stand-in
    // notes when its answer is in the pipe; the view takes the load's start, and in a turn of
    // its own the finish written right behind it.
    void waitForFirstPageLoad()
    {
        ASSERT_TRUE (pumpUntil ([&] { return stubLog().loadFileAsString().substring (stubLogStart).contains ("answered "); }));
        ASSERT_TRUE (pumpUntil ([&] { return view->getWebView().theme.has_value(); }));
        // Extra turns of the loop, capped by waitLimit, for the finish queued behind the start.
        pumpMessages (testing_support::waitLimit (100));
    }

    void loadKit (bool applyParameters = true)
    {
        // Loading the kit by id must succeed at once, while its mood becomes active only on a
        // later turn, hence the poll.
        ASSERT_NE (processor->getSampleKitManager().loadSampleKitById (kitId, applyParameters), nullptr);
        ASSERT_TRUE (pumpUntil ([&] { return processor->getMoodKitManager().getActiveMoodKit() != nullptr; }));
        pumpMessages (50);
    }

    void goOffline()
    {
        // Points the custom URL at a local port the service refuses, rebuilds the environment URLs
        // from it and runs a connection check straight away.
        settings().setValue (SettingsKeys::customUrl, "http://127.0.0.1:" + juce::String (service.getRefusedPort()));
        initEnvironmentUrls();
        internetCheck().checkConnection();
    }

    void goOnline()
    {
        // Restores the service's own address before checking again, so the check succeeds.
        service.pointSettingsHere();
        internetCheck().checkConnection();
    }

    InternetCheckSubsystem& internetCheck()
    {
        // at() throws if the subsystem is missing, and the cast yields null if it has another
        // type.
        return *dynamic_cast<InternetCheckSubsystem*> (processor->subsystems.at (SubsystemId::InternetCheck).get());
    }

    void putArtworkOnService (juce::Colour colour)
    {
        // A 30x20 PNG in one colour is stored as the kit's artwork on the service.
        const auto png = testing_support::makePngBytes (30, 20, colour);
        auto file = service.getContentFolder().getChildFile ("artwork").getChildFile (juce::String (kitId) + ".png");
        file.create();
        file.replaceWithData (png.getData(), png.getSize());
        // Each upload raises artworkVersion, 1 and then 2, and publishes it in the kit overrides;
        // the artwork test relies on this to fetch the second image.
        ++artworkVersion;
        service.writeOverrides (object ({ { "kits", object ({ { kitId, object ({ { "artworkVersion", artworkVersion } }) } }) } }));
    }

    static inline const char* kitId = "shell-kit";
    static inline const char* moodId = "shell-mood";
    ContentService& service = ContentService::shared();
    juce::File downloads;
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    MainContentComponent* view = nullptr;
    int stubLogStart = 0; // the stand-in's log up to this test's editor
    int artworkVersion = 0;
};
} // namespace

TEST_F (MainViewTest, HeaderContentAndEmptyStateFollowTheirFigures)
{
    auto& main = openEditor();
    // The editor's default size, 945x770.
    ASSERT_EQ (main.getBounds(), juce::Rectangle<int> (0, 0, 945, 770));
    EXPECT_EQ (main.getLargeLogotypeSlot(), juce::Rectangle<int> (28, 30, 116, 25));
    EXPECT_EQ (main.getSmallLogotypeSlot(), juce::Rectangle<int> (150, 37, 86, 13));
    EXPECT_EQ (main.getTopBar().getBounds(), juce::Rectangle<int> (236, 24, 681, 38));
    // Play screen, offline screen and page share the area below a 78 px header: y 78, height 770 −
    // 78 = 692.
    EXPECT_EQ (main.getPlayScreen().getBounds(), juce::Rectangle<int> (0, 78, 945, 692));
    EXPECT_EQ (main.getOfflineScreen().getBounds(), juce::Rectangle<int> (0, 78, 945, 692));
    EXPECT_EQ (main.getWebView().getBounds(), juce::Rectangle<int> (0, 78, 945, 692));
    // Centred in the whole view: (945 − 311) / 2 = 317 and (770 − 115) / 2 = 327.
    EXPECT_EQ (main.getEmptyState().getBounds(), juce::Rectangle<int> (317, 327, 311, 115));
    EXPECT_EQ (main.getPresenter().getBounds(), main.getLocalBounds());
    EXPECT_EQ (main.getBackground().getBounds(), main.getBounds());

    // Back to front.
    std::vector<juce::Component*> expected { &main.getBackground(), &main.getPlayScreen(), main.getLargeLogotype(), main.getSmallLogotype(),
                                             &main.getTopBar(), &main.getEmptyState(), &main.getWebView(), &main.getPresenter(),
                                             &main.getOfflineScreen(), &main.getBanner() };
    // Exactly these children, in this z-order, and nothing else.
    ASSERT_EQ (main.getNumChildComponents(), (int) expected.size());
    for (int i = 0; i < (int) expected.size(); ++i)
        EXPECT_EQ (main.getChildComponent (i), expected[(size_t) i]) << i;

    // With the banner at the largest size.
    editor->setSize (1080, 880);
    // Showing the banner with one pending kit id, at the largest editor size.
    main.showContentUpdateBanner ({ { "a" }, {} });
    EXPECT_EQ (main.getBanner().getBounds(), juce::Rectangle<int> (0, 0, 1080, 48));
    EXPECT_EQ (main.getTopBar().getY(), 72);
    EXPECT_EQ (main.getTopBar().getHeight(), 38);
    // Everything below moves down by the 48 px banner: play screen at 48 + 78 = 126, height 880 −
    // 126 = 754.
    EXPECT_EQ (main.getPlayScreen().getBounds(), juce::Rectangle<int> (0, 126, 1080, 754));
    // Logotype y: 48 + 24 + (38 − 25) / 2 = 78, the logotype centred on the 38 px top bar.
    EXPECT_EQ (main.getLargeLogotypeSlot().getY(), 48 + 24 + (38 - 25) / 2);
}

TEST_F (MainViewTest, PlayScreenLayoutAtTheThreeSizes)
{
    auto& play = openEditor().getPlayScreen();
    struct Case { int w, h; juce::Rectangle<int> fx, keyboard, artist; };
    // The three sizes: 945x692, 1080x802 and 864x626. Margins scale with width (20, 25, 18 px for
    // the effects section), plus a zero-height case where every height collapses to 0.
    for (const auto& c : { Case { 945, 692, { 20, 0, 905, 135 }, { 28, 494, 889, 198 }, { 28, 334, 280, 91 } },
                           Case { 1080, 802, { 25, 0, 1030, 154 }, { 33, 575, 1014, 227 }, { 33, 392, 320, 104 } },
                           Case { 864, 626, { 18, 0, 828, 123 }, { 26, 445, 812, 181 }, { 26, 299, 256, 83 } },
                           Case { 945, 0, { 20, 0, 905, 0 }, { 28, 0, 889, 0 }, { 28, 0, 280, 0 } } })
    {
        play.setSize (c.w, c.h);
        EXPECT_EQ (play.getFXSection().getBounds(), c.fx) << c.w;
        EXPECT_EQ (play.getKeyboard().getBounds(), c.keyboard) << c.w;
        EXPECT_EQ (play.getArtistDescription().getBounds(), c.artist) << c.w;
    }
    // A negative height must still leave non-negative heights.
    play.setSize (945, -20);
    EXPECT_GE (play.getKeyboard().getHeight(), 0);
    EXPECT_GE (play.getArtistDescription().getHeight(), 0);
}

TEST_F (MainViewTest, ViewIsRememberedThroughTheProcessorState)
{
    makeProcessor();
    // Stored before any editor exists, so the first editor opens on play.
    processor->getUIStateManager().setLastActiveView (MainContentComponent::playView);
    auto* main = &openEditor();
    EXPECT_FALSE (main->getWebView().isVisible());
    // The browse toggle is on while play shows and off while the page shows, as the browse button
    // test also checks.
    EXPECT_TRUE (main->isBrowseToggleOn());

    // Saved on the page, at a page of its own: a fresh instance reopens there.
    main->showBrowse();
    const auto pageUrl = getWebBaseUrl() + "/kits?mood=calm";
    // The page's URL is stored in the processor's UI state, which getStateInformation saves.
    processor->getUIStateManager().setLastUrl (pageUrl);
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    editor.reset();
    processor = std::make_unique<AudioPluginAudioProcessor>();
    // The saved state goes into a fresh processor before its editor exists, so the editor opens
    // from the restored view and URL.
    processor->setStateInformation (state.getData(), (int) state.getSize());
    pumpMessages (50);
    main = &openEditor();
    EXPECT_TRUE (main->getWebView().isVisible());
    EXPECT_FALSE (main->isBrowseToggleOn());
    // The new page's first request is the saved URL.
    EXPECT_EQ (main->getWebView().getRequests().front().url, pageUrl);

    // Saved on play: reopens on play.
    main->showPlay();
    processor->getStateInformation (state);
    editor.reset();
    processor = std::make_unique<AudioPluginAudioProcessor>();
    processor->setStateInformation (state.getData(), (int) state.getSize());
    pumpMessages (50);
    main = &openEditor();
    EXPECT_FALSE (main->getWebView().isVisible());
}

TEST_F (MainViewTest, OfflineScreenFollowsTheConnectionCheck)
{
    auto& main = openEditor();
    waitForFirstPageLoad();
    // With no kit loaded, play shows the empty state.
    main.showPlay();
    ASSERT_TRUE (main.getEmptyState().isVisible());

    goOffline();
    ASSERT_TRUE (pumpUntil ([&] { return main.getOfflineScreen().isVisible(); }));
    EXPECT_FALSE (main.getTopBar().isVisible());
    EXPECT_FALSE (main.getPlayScreen().isVisible());
    EXPECT_FALSE (main.getWebView().isVisible());
    EXPECT_FALSE (main.getEmptyState().isVisible());
    // Of the header, only the large logotype stays visible.
    EXPECT_TRUE (main.getLargeLogotype()->isVisible());

    // Repeated failures keep the empty state's visibility from before the first one.
    internetCheck().checkConnection();
    pumpMessages (50);
    EXPECT_TRUE (main.getOfflineScreen().isVisible());

    // Reload opens the last page again, once per click; the page's load brings the view back.
    main.getWebView().clearRequests();
    auto& reload = main.getOfflineScreen().getReloadButton();
    // The editor is put on the desktop so the simulated click reaches the reload button.
    editor_testing::OnDesktop onDesktop (*editor, { 50, 50, 945, 770 });
    editor_testing::click (reload, reload.getLocalBounds().getCentre());
    ASSERT_TRUE (pumpUntil ([&] { return main.getWebView().countRequests (Kind::goToURL) == 1; }));
    // Reload asks for the last URL kept in the processor's UI state.
    EXPECT_EQ (main.getWebView().getLastRequestedURL(), processor->getUIStateManager().getLastUrl());

    goOnline();
    ASSERT_TRUE (pumpUntil ([&] { return ! main.getOfflineScreen().isVisible(); }));
    EXPECT_TRUE (main.getTopBar().isVisible());
    EXPECT_TRUE (main.getPlayScreen().isVisible());
    // The empty state is shown again, as before the failures.
    EXPECT_TRUE (main.getEmptyState().isVisible());
    EXPECT_FALSE (main.getWebView().isVisible());
}

TEST_F (MainViewTest, TooOldAVersionLeavesOnlyTheLogotypesAndTheUpdateScreen)
{
    // These checks expect the running version to be below 1.19.11, while the next test expects
    // 1.19.10 to be met.
    service.writeOverrides (object ({ { "plugin", object ({ { "version", "1.20.0" }, { "url", "https://example.test/get" },
                                                            { "minimumSupportedVersion", "1.19.11" }, { "releaseNotesUrl", "" } }) } }));
    auto& main = openEditor();
    ASSERT_TRUE (pumpUntil ([&] { return main.isUpdateForced(); }, 10000));
    // Only the two logotypes and the update screen remain.
    ASSERT_EQ (main.getNumChildComponents(), 3);
    EXPECT_EQ (main.getChildComponent (0), main.getLargeLogotype());
    EXPECT_EQ (main.getChildComponent (1), main.getSmallLogotype());
    auto* screen = dynamic_cast<UpdateScreenComponent*> (main.getChildComponent (2));
    ASSERT_NE (screen, nullptr);
    EXPECT_EQ (screen->getBounds(), juce::Rectangle<int> (0, 78, 945, 692));
    // An empty releaseNotesUrl offers no link.
    EXPECT_FALSE (screen->isReleaseNotesLinkShown());

    // For good: nothing brings the rest back.
    goOffline();
    pumpMessages (50);
    goOnline();
    SessionManager::getInstance().logout();
    pumpMessages (50);
    main.showPlay();
    EXPECT_EQ (main.getNumChildComponents(), 3);
}

TEST_F (MainViewTest, ReleaseNotesAreOfferedWhenGivenAndAMetMinimumChangesNothing)
{
    service.writeOverrides (object ({ { "plugin", object ({ { "version", "1.20.0" }, { "url", "https://example.test/get" },
                                                            { "minimumSupportedVersion", "1.19.11" },
                                                            { "releaseNotesUrl", "https://example.test/notes" } }) } }));
    {
        auto& main = openEditor();
        ASSERT_TRUE (pumpUntil ([&] { return main.isUpdateForced(); }, 10000));
        EXPECT_TRUE (dynamic_cast<UpdateScreenComponent*> (main.getOverlay())->isReleaseNotesLinkShown());
    }
    // The first editor is destroyed before the second configuration is written.
    editor.reset();

    service.writeOverrides (object ({ { "plugin", object ({ { "version", "1.20.0" }, { "url", "https://example.test/get" },
                                                            { "minimumSupportedVersion", "1.19.10" } }) } }));
    // Clears the service's request log, so the wait below sees only this editor's version fetch.
    service.resetRequests();
    auto& main = openEditor();
    const int children = main.getNumChildComponents();
    ASSERT_TRUE (pumpUntil ([&] { return ! service.getRequestsTo ("/plugin/version.json").empty(); }, 10000));
    // Time after the fetch for any forced update to appear; none must.
    pumpMessages (200);
    EXPECT_FALSE (main.isUpdateForced());
    EXPECT_EQ (main.getNumChildComponents(), children);
}

TEST_F (MainViewTest, NewerSetVersionsAfterALogInShowTheBannerUntilUpdated)
{
    // The service announces version 2 of the kit.
    service.writeOverrides (object ({ { "kits", object ({ { kitId, object ({ { "version", 2 } }) } }) } }));
    auto& main = openEditor();
    ContentUpdaterSubsystem::sendContentWasUpdated();
    pumpMessages (30);
    // The banner appears only after this log-in, so the wait follows it.
    SessionManager::getInstance().login ("banner-token");
    ASSERT_TRUE (pumpUntil ([&] { return main.getBanner().isVisible(); }, 10000));

    auto& banner = main.getBanner();
    ASSERT_EQ (banner.getNumSections(), 2);
    // The first section is plain text including an em dash, written as UTF-8 bytes; only the
    // second, Update, has a click handler.
    EXPECT_EQ (banner.getSection (0)->getText(),
               juce::String (juce::CharPointer_UTF8 ("Get the latest set versions\xe2\x80\x94newly improved to bring you the best creative experience. ")));
    EXPECT_EQ (banner.getSection (1)->getText(), "Update");
    EXPECT_FALSE (banner.getSection (0)->onClick);
    EXPECT_TRUE (banner.getSection (1)->onClick);
    // The 48 px banner pushes the top bar from 24 to 72 and the play screen from 78 to 126.
    EXPECT_EQ (main.getTopBar().getY(), 48 + 24);
    EXPECT_EQ (main.getPlayScreen().getY(), 48 + 78);

    // A new update notice after the kit was brought up to date hides the banner, and the top bar
    // returns to y 24.
    ContentUpdaterSubsystem::sendContentWasUpdated();
    ASSERT_TRUE (pumpUntil ([&] { return ! banner.isVisible(); }));
    EXPECT_EQ (main.getTopBar().getY(), 24);
}

TEST_F (MainViewTest, LogOutAndLogInDriveThePagePresentation)
{
    auto& main = openEditor();
    waitForFirstPageLoad();
    auto& page = main.getWebView();
    main.showPlay();
    page.clearRequests();

    SessionManager::getInstance().login ("first"); // no log-out seen by this view: nothing
    pumpMessages (50);
    EXPECT_TRUE (page.getRequests().empty());

    SessionManager::getInstance().logout();
    // Logged out, the page is presented over the whole view and cannot be closed.
    ASSERT_TRUE (pumpUntil ([&] { return main.getPresenter().getPresentedComponent() == &page; }));
    EXPECT_EQ (page.getBounds(), main.getLocalBounds());
    EXPECT_FALSE (main.getPresenter().isCloseable());

    // Log-in: base URL, presentation ends, the onboarding follows once per settings file.
    page.clearRequests();
    SessionManager::getInstance().login ("second");
    // Two navigations: the base URL, then the onboarding video.
    ASSERT_TRUE (pumpUntil ([&] { return page.countRequests (Kind::goToURL) >= 2; }));
    EXPECT_EQ (page.getRequests()[0].url, getWebBaseUrl());
    EXPECT_EQ (page.getRequests()[1].url, getWebBaseUrl() + "/onboarding-video");
    EXPECT_EQ (main.getPresenter().getPresentedComponent(), &page);
    EXPECT_TRUE (main.getPresenter().isCloseable());
    // The tour is centred: (945 − 744) / 2 = 100 and (770 − 465) / 2 = 152.
    EXPECT_EQ (page.getBounds(), juce::Rectangle<int> (100, 152, 744, 465));
    // Read with a default of true; it is now false, so onboarding is not offered again from this
    // settings file.
    EXPECT_FALSE (settings().getBoolValue (SettingsKeys::onboardOnLaunch, true));

    // Offline during the onboarding: dismissed, the old URL back 250 ms later, not shown again.
    const auto before = processor->getUIStateManager().getLastUrl();
    page.clearRequests();
    goOffline();
    ASSERT_TRUE (pumpUntil ([&] { return main.getPresenter().getPresentedComponent() == nullptr; }));
    // No navigation at the moment of dismissal; exactly one, to the earlier URL, arrives later.
    EXPECT_EQ (page.countRequests (Kind::goToURL), 0);
    ASSERT_TRUE (pumpUntil ([&] { return page.countRequests (Kind::goToURL) == 1; }));
    EXPECT_EQ (page.getLastRequestedURL(), before);
    goOnline();
    ASSERT_TRUE (pumpUntil ([&] { return ! main.getOfflineScreen().isVisible(); }));
    EXPECT_EQ (main.getPresenter().getPresentedComponent(), nullptr);

    // The next log-in offers no onboarding.
    SessionManager::getInstance().logout();
    ASSERT_TRUE (pumpUntil ([&] { return main.getPresenter().getPresentedComponent() == &page; }));
    page.clearRequests();
    SessionManager::getInstance().login ("third");
    ASSERT_TRUE (pumpUntil ([&] { return main.getPresenter().getPresentedComponent() == nullptr; }));
    pumpMessages (50);
    // Only the base URL is requested; no onboarding page follows.
    EXPECT_EQ (page.countRequests (Kind::goToURL), 1);
}

TEST_F (MainViewTest, ViewSwitchesKeepThePresentedPageAndEscapeFromTheWindowClosesTheTour)
{
    auto& main = openEditor();
    // Kept in a unique_ptr, as in the tests that take the editor off the desktop early.
    auto onDesktop = std::make_unique<editor_testing::OnDesktop> (*editor, juce::Rectangle<int> { 50, 50, 945, 770 });
    waitForFirstPageLoad();
    auto& page = main.getWebView();
    auto& presenter = main.getPresenter();
    main.showBrowse();

    // Logged out: a host re-attaching the window and a set the user loads only change the view
    // to come back to; the log-in page stays in front and usable.
    SessionManager::getInstance().logout();
    ASSERT_TRUE (pumpUntil ([&] { return presenter.getPresentedComponent() == &page; }));
    // Called as a host would when re-attaching the window.
    main.parentHierarchyChanged();
    loadKit (true);
    main.showPlay();
    EXPECT_EQ (presenter.getPresentedComponent(), &page);
    EXPECT_TRUE (page.isVisible());
    EXPECT_EQ (page.getParentComponent(), &presenter);
    // The play request is still stored as the view to return to.
    EXPECT_EQ (processor->getUIStateManager().getLastActiveView(), MainContentComponent::playView);

    // Logged in: the page comes back hidden behind the play screen that was asked for, and the
    // tour is presented over it.
    SessionManager::getInstance().login ("token");
    // Polls until the presenter is closeable again while showing the page, which marks the tour.
    ASSERT_TRUE (pumpUntil ([&] { return presenter.isCloseable() && presenter.getPresentedComponent() == &page; }));
    EXPECT_TRUE (main.getTopBar().getBrowseButton().getToggleState());

    // Escape as the window system delivers it: to the focused component of the editor's window.
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);
    // Deadline for getting keyboard focus, scaled by waitLimit.
    const auto giveUpAt = juce::Time::getMillisecondCounter() + (juce::uint32) testing_support::waitLimit (20000);
    juce::uint32 nextNudge = 0;
    while (! peer->isFocused() && juce::Time::getMillisecondCounter() < giveUpAt)
    {
        // A window that opened under a still pointer may never see it enter (twm focuses on entry).
        if (juce::Time::getMillisecondCounter() >= nextNudge)
        {
            // At most every 500 ms, the pointer is moved outside the editor and back onto its
            // centre.
            nextNudge = juce::Time::getMillisecondCounter() + 500;
            juce::Desktop::setMousePosition (editor->getScreenBounds().getTopLeft() - juce::Point<int> (20, 20));
            juce::Desktop::setMousePosition (editor->getScreenBounds().getCentre());
        }
        pumpMessages (10);
    }
    ASSERT_TRUE (peer->isFocused());
    EXPECT_TRUE (presenter.hasKeyboardFocus (true));
    // Escape is handed to the peer, which routes it to the focused component.
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    // The presentation ends at once and the page is hidden before any queued action runs.
    EXPECT_FALSE (presenter.isPresenting());
    EXPECT_FALSE (page.isVisible());
    // Once the presenter's actions have drained, the page stays hidden and play shows.
    ASSERT_TRUE (pumpUntil ([&] { return presenter.getNumPendingActions() == 0; }));
    EXPECT_FALSE (page.isVisible());
    EXPECT_TRUE (main.getPlayScreen().isVisible());
}

TEST_F (MainViewTest, LoggingOutTwiceClearsCookiesAndSendsLogoutOnce)
{
    auto& main = openSignedInEditor();
    auto& page = main.getWebView();
    SessionManager::getInstance().logout();
    // The second log-out must not repeat the requests.
    SessionManager::getInstance().logout();
    ASSERT_TRUE (pumpUntil ([&] { return page.countRequests (Kind::sendLogout) == 1; }));
    pumpMessages (50);
    // Exactly two requests, in order: clear cookies, then send logout.
    ASSERT_EQ (page.getRequests().size(), 2u);
    EXPECT_EQ (page.getRequests()[0].kind, Kind::clearCookies);
    EXPECT_EQ (page.getRequests()[1].kind, Kind::sendLogout);

    // Back online while logged out: the page covers the view again.
    goOffline();
    // Going offline ends the presentation, and coming back while still logged out presents the
    // page over the whole view again.
    ASSERT_TRUE (pumpUntil ([&] { return main.getPresenter().getPresentedComponent() == nullptr; }));
    goOnline();
    ASSERT_TRUE (pumpUntil ([&] { return main.getPresenter().getPresentedComponent() == &page; }));
    EXPECT_EQ (page.getBounds(), main.getLocalBounds());
}

// The page reports nobody signed in as it loads, and a person may sign in on it before that news
// reaches the view: the log-out it overtook clears nothing and takes nothing over.
TEST_F (MainViewTest, ALogOutOvertakenByALogInLeavesTheNewSessionAlone)
{
    auto& main = openSignedInEditor();
    auto& page = main.getWebView();
    SessionManager::getInstance().logout();
    SessionManager::getInstance().login ("new-session");
    // Time for the overtaken log-out to have any effect; none must show.
    pumpMessages (200);
    EXPECT_EQ (page.countRequests (Kind::clearCookies), 0);
    EXPECT_EQ (page.countRequests (Kind::sendLogout), 0);
    EXPECT_FALSE (main.isLoggedOut());
    EXPECT_EQ (main.getPresenter().getPresentedComponent(), nullptr);
}

TEST_F (MainViewTest, BrowseAndEmptyStateSwitchViews)
{
    auto& main = openEditor();
    main.showPlay();
    editor_testing::OnDesktop onDesktop (*editor, { 50, 50, 945, 770 });
    auto& link = main.getEmptyState().getLink();
    // Clicking the empty state's link opens the page and stores browse as the view to return to.
    editor_testing::click (link, link.getLocalBounds().getCentre());
    EXPECT_TRUE (main.getWebView().isVisible());
    EXPECT_FALSE (main.isBrowseToggleOn());
    EXPECT_EQ (processor->getUIStateManager().getLastActiveView(), MainContentComponent::browseView);

    main.showDownloadedSets();
    // Asking for the downloaded sets sends the page a sendDownloaded request as its latest
    // request.
    EXPECT_EQ (main.getWebView().getRequests().back().kind, Kind::sendDownloaded);
    main.showPlay();
    main.showBrowseAt (getWebBaseUrl() + "/kits");
    EXPECT_TRUE (main.getWebView().isVisible());
    // Browsing to a given URL both shows the page and navigates it there.
    EXPECT_EQ (main.getWebView().getLastRequestedURL(), getWebBaseUrl() + "/kits");
}

TEST_F (MainViewTest, LoadingASetSwitchesToPlayWithItsMoodAndLabelsTheKeysBySampleId)
{
    auto& main = openEditor();
    main.showBrowse();
    ASSERT_TRUE (main.getEmptyState().isVisible());
    loadKit (true);
    EXPECT_FALSE (main.getWebView().isVisible());
    EXPECT_FALSE (main.getEmptyState().isVisible());
    juce::StringArray expected;
    // Labels sorted by sample id, despite the shuffled order written in SetUp.
    for (int i = 1; i <= 16; ++i)
        expected.add ("Sample " + juce::String (i));
    EXPECT_EQ (main.getKeyLabels(), expected);
    // Note 48 carries the first label.
    EXPECT_EQ (main.getPlayScreen().getKeyboard().getKeyLabel (48), "Sample 1");
    EXPECT_EQ (main.getColours().primary, juce::Colour (0xFF202040));
    EXPECT_EQ (main.getColours().keys, juce::Colour (0xFFE0E0F0));
    auto& artist = main.getPlayScreen().getArtistDescription();
    EXPECT_EQ (artist.getArtistText(), "Shell Artist plays here.");
    EXPECT_EQ (artist.getUrl().toString (false), "https://example.test/artists/shell");
    EXPECT_TRUE (artist.getLink().isVisible());
    auto& background = main.getBackground();
    EXPECT_TRUE (background.hasGradient());
    EXPECT_EQ (background.getTopColour(), juce::Colour (0xFF202040));
    // The bottom colour comes from the mood's colorAlt written in SetUp.
    EXPECT_EQ (background.getBottomColour(), juce::Colour (0xFF000010));
    EXPECT_TRUE (background.getImage (0).isValid());
    EXPECT_TRUE (background.getImage (1).isValid());

    // The page's theme never brings a gradient, and only rules while the page shows.
    waitForFirstPageLoad();
    main.showBrowse();
    auto& page = main.getWebView();
    // A theme is put on the page by hand and announced through a mood kit change.
    page.theme.emplace();
    page.theme->colorPrimary = juce::Colour (0xFF112233);
    page.theme->colorAlt = juce::Colour (0xFF445566);
    page.sendMoodKitChanged();
    ASSERT_TRUE (pumpUntil ([&] { return main.getColours().primary == juce::Colour (0xFF112233); }));
    // The page's theme brings neither a gradient nor background images.
    EXPECT_FALSE (background.hasGradient());
    EXPECT_FALSE (background.getImage (0).isValid());
    main.showPlay();
    // On play the notice is ignored and the mood's colours stay.
    page.sendMoodKitChanged();
    pumpMessages (50);
    EXPECT_EQ (main.getColours().primary, juce::Colour (0xFF202040));
    page.theme->colorPrimary = juce::Colour (0xFF112234);
    main.showBrowse();
    EXPECT_EQ (main.getColours().primary, juce::Colour (0xFF112234)); // the stored theme
}

TEST_F (MainViewTest, ARestoredSetRelabelsThePlayViewWithoutSwitching)
{
    auto& main = openEditor();
    main.showPlay();
    // false restores the kit without applying parameters, which must not switch away from the
    // current view.
    loadKit (false);
    EXPECT_FALSE (main.getWebView().isVisible());
    EXPECT_EQ (main.getKeyLabels().size(), 16);
    EXPECT_EQ (main.getKeyLabels()[0], "Sample 1");
    EXPECT_EQ (main.getColours().primary, juce::Colour (0xFF202040));
    EXPECT_EQ (main.getPlayScreen().getArtistDescription().getArtistText(), "Shell Artist plays here.");
    EXPECT_FALSE (main.getEmptyState().isVisible());

    // On the page a restore does not switch views.
    main.showBrowse();
    // On the page, a restore keeps the page showing.
    loadKit (false);
    EXPECT_TRUE (main.getWebView().isVisible());
}

TEST_F (MainViewTest, BrowseButtonAlternatesViewsAndPlayScreenPressesCloseOwnPopups)
{
    auto& main = openEditor();
    main.showPlay();
    editor_testing::OnDesktop onDesktop (*editor, { 50, 50, 945, 770 });
    auto& browse = main.getTopBar().getBrowseButton();
    // Three clicks, starting from play: page, play, page.
    for (bool pageShown : { true, false, true })
    {
        editor_testing::click (browse, browse.getLocalBounds().getCentre());
        // Waits for the page and the toggle to settle, then checks them again so a timeout shows
        // the actual states.
        EXPECT_TRUE (pumpUntil ([&] { return main.getWebView().isVisible() == pageShown && browse.getToggleState() == ! pageShown; }, 10000));
        EXPECT_EQ (main.getWebView().isVisible(), pageShown);
        EXPECT_EQ (browse.getToggleState(), ! pageShown);
    }
    main.showPlay();

    auto& sets = main.getTopBar().getInstrumentComboBox();
    auto& keys = main.getTopBar().getKeyComboBox();
    auto& play = main.getPlayScreen();
    editor_testing::click (play, { 400, 250 }); // no popup: nothing happens
    sets.showPopup();
    ASSERT_TRUE (sets.isPopupShown());
    // With a combo box popup open, a click on the play screen closes it.
    editor_testing::click (play, { 400, 250 });
    EXPECT_TRUE (pumpUntil ([&] { return ! sets.isPopupShown(); }, 10000));
    keys.showPopup();
    ASSERT_TRUE (keys.isPopupShown());
    editor_testing::click (play, { 400, 250 });
    EXPECT_TRUE (pumpUntil ([&] { return ! keys.isPopupShown(); }, 10000));
}

TEST_F (MainViewTest, BannerUpdateOpensTheSettingsDialogPastTheClickWithThePendingIds)
{
    std::vector<std::pair<juce::StringArray, juce::StringArray>> launches;
    MainContentComponent* during = nullptr;
    // Puts the real launcher back when the test ends, even if an ASSERT returns early.
    struct PutBackLauncher { ~PutBackLauncher() { SettingsDialog::setLauncherForTesting (nullptr); } } putBack;
    SettingsDialog::setLauncherForTesting ([&] (AudioPluginAudioProcessor&, juce::Component& parent, VersionUpdater&,
                                                std::function<void()>, PendingContentUpdate pending)
    {
        // An ASSERT here only returns from the launcher lambda.
        ASSERT_TRUE (pending.has_value());
        launches.push_back ({ pending->first.get(), pending->second.get() });
        during = dynamic_cast<MainContentComponent*> (&parent);
        // A new announcement while the dialog runs refills the banner and deletes this section.
        during->showContentUpdateBanner ({ { "other" }, {} });
    });

    auto& main = openEditor();
    main.showContentUpdateBanner ({ { "kit-1", "kit-2" }, { "mood-1" } });
    editor_testing::OnDesktop onDesktop (*editor, { 50, 50, 945, 770 });
    auto* update = main.getBanner().getSection (1);
    EXPECT_GT (update->getWidth(), 0); // laid out first while the banner had no room
    // The click variant with an offset of (30, 0) must not launch anything, even after messages
    // are pumped.
    editor_testing::click (*update, update->getLocalBounds().getCentre(), { 30, 0 });
    pumpMessages (30);
    EXPECT_TRUE (launches.empty());
    editor_testing::click (*update, update->getLocalBounds().getCentre());
    // A plain click launches nothing during the click itself; the launch arrives on a later turn
    // of the loop.
    EXPECT_TRUE (launches.empty());
    ASSERT_TRUE (pumpUntil ([&] { return launches.size() == 1; }));
    EXPECT_EQ (launches[0].first, juce::StringArray ({ "kit-1", "kit-2" }));
    EXPECT_EQ (launches[0].second, juce::StringArray ({ "mood-1" }));
    EXPECT_EQ (during, &main);
    // The banner holds the refilled content with two sections again.
    EXPECT_EQ (main.getBanner().getNumSections(), 2);
}

TEST_F (MainViewTest, ClosingTheEditorClosesTheSettingsDialogOpenedFromItsMenu)
{
    // The real dialog refers to the view's version updater: the host closing the editor while
    // it is open must take the dialog down first, and its launch must then return safely.
    auto& main = openEditor();
    main.showPlay();
    auto onDesktop = std::make_unique<editor_testing::OnDesktop> (*editor, juce::Rectangle<int> { 50, 50, 945, 770 });
    auto& bar = main.getTopBar();
    ASSERT_TRUE (bar.isShowing());
    editor_testing::click (bar.getSettingsButton(), bar.getSettingsButton().getLocalBounds().getCentre());
    ASSERT_TRUE (pumpUntil ([&] { return bar.getSettingsMenuBox() != nullptr; }));
    auto* menu = dynamic_cast<SettingsDropdownMenu*> (bar.getSettingsMenuBox()->getChildComponent (0));
    ASSERT_NE (menu, nullptr);

    bool sawDialog = false;
    // Runs 400 ms into the dialog's modal loop: records whether a dialog is the modal component,
    // then takes the editor off the desktop and destroys it.
    juce::Timer::callAfterDelay (400, [this, &sawDialog, &onDesktop]
    {
        sawDialog = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent (0)) != nullptr;
        onDesktop.reset();
        editor.reset();
    });
    auto onClick = menu->getSettingsRow().onClick;
    onClick(); // runs the dialog's modal loop until the editor is gone

    EXPECT_TRUE (sawDialog);
    EXPECT_EQ (editor, nullptr);
    pumpMessages (100);
    // No modal component is left once the loop has unwound.
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent (0), nullptr);
}

namespace
{
// Our modal windows still on the desktop: dialogs, alerts and the folder chooser.
int openModalWindows()
{
    // Counts visible desktop components that are dialog windows or file chooser boxes; a dialog of
    // another instance counts too.
    int count = 0;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* c = desktop.getComponent (i);
        if (c->isVisible() && (dynamic_cast<juce::DialogWindow*> (c) != nullptr || dynamic_cast<juce::FileChooserDialogBox*> (c) != nullptr))
            ++count;
    }
    return count;
}
} // namespace

TEST_F (MainViewTest, ClosingTheEditorClosesEveryModalWindowItOpenedAndNoOtherInstancesOne)
{
    // The settings dialog alone, with one of its alerts, with its folder chooser, and the
    // editor's own alert of a link that could not open; the last case takes the instance
    // down together with its editor while the dialog's loop runs.
    enum class Extra { none, dialogAlert, chooser, linkAlert, instanceToo };
    for (const auto extra : { Extra::none, Extra::dialogAlert, Extra::chooser, Extra::linkAlert, Extra::instanceToo })
    {
        auto& main = openEditor();
        main.showPlay();
        auto onDesktop = std::make_unique<editor_testing::OnDesktop> (*editor, juce::Rectangle<int> { 50, 50, 945, 770 });

        // Another instance's dialog, open the whole time: it must stay.
        juce::Component otherView, otherContent;
        otherContent.setSize (200, 100);
        // A dialog belonging to another view, unrelated to the editor under test, which must
        // survive the editor's closing.
        juce::DialogWindow otherDialog ("other", juce::Colours::white, false, true);
        otherDialog.setContentNonOwned (&otherContent, true);
        OwnedModalWindows otherWindows { otherView };
        // Registered with a separate OwnedModalWindows tied to otherView.
        otherWindows.add (otherDialog, OwnedModalWindows::Closing::endLoop);
        otherDialog.setVisible (true);

        int openBeforeClosing = 0;
        bool extraOpened = false;
        // Polls until some modal is up. The first time the settings dialog is modal it opens the
        // requested extra window; on the next call it counts open windows and destroys the editor,
        // and for instanceToo also the processor.
        std::function<void()> step = [&]
        {
            auto* modal = juce::Component::getCurrentlyModalComponent (0);
            auto* dialogWindow = dynamic_cast<juce::DialogWindow*> (modal);
            auto* settings = dialogWindow != nullptr ? dynamic_cast<SettingsDialog*> (dialogWindow->getContentComponent()) : nullptr;
            if (modal == nullptr)
            {
                // No modal yet: try again in 20 ms.
                juce::Timer::callAfterDelay (20, step);
                return;
            }
            // The extra window is opened only once, and only for the three extras that need a
            // window.
            if (settings != nullptr && ! extraOpened && extra != Extra::none && extra != Extra::instanceToo)
            {
                // The next step runs inside the extra window's own loop.
                extraOpened = true;
                juce::Timer::callAfterDelay (100, step);
                if (extra == Extra::dialogAlert)
                    AlertDialog::show ("Error", "From the dialog", "OK", settings);
                else if (extra == Extra::chooser)
                    settings->fileBrowser.browse();
                else
                    BrowserOpener::open ("not a link", nullptr, &main);
                return;
            }
            // The settings dialog plus the other dialog make 2; an extra window makes 3.
            openBeforeClosing = openModalWindows();
            onDesktop.reset();
            editor.reset();
            if (extra == Extra::instanceToo)
                processor.reset();
        };
        juce::Timer::callAfterDelay (100, step);

        editor_testing::click (main.getTopBar().getSettingsButton(), main.getTopBar().getSettingsButton().getLocalBounds().getCentre());
        ASSERT_TRUE (pumpUntil ([&] { return main.getTopBar().getSettingsMenuBox() != nullptr; }));
        auto* menu = dynamic_cast<SettingsDropdownMenu*> (main.getTopBar().getSettingsMenuBox()->getChildComponent (0));
        ASSERT_NE (menu, nullptr);
        auto onClick = menu->getSettingsRow().onClick;
        onClick(); // runs the dialog's modal loop until the editor is gone
        pumpMessages (100);

        // none and instanceToo open no extra window, so only 2 are expected.
        const auto expectedBefore = (extra == Extra::none || extra == Extra::instanceToo) ? 2 : 3;
        EXPECT_EQ (openBeforeClosing, expectedBefore) << (int) extra;
        EXPECT_EQ (editor, nullptr);
        // Only the other instance's dialog remains open.
        EXPECT_EQ (openModalWindows(), 1) << (int) extra;
        EXPECT_TRUE (otherDialog.isVisible());
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent (0), nullptr);

        // Hidden and emptied before otherContent is destroyed at the end of the iteration.
        otherDialog.setVisible (false);
        otherDialog.clearContentComponent();
        pumpMessages (50);
    }
}

TEST_F (MainViewTest, SetArtworkFromTheKitLibraryFadesInOnlyWhenNew)
{
    // Red artwork published as version 1 before the editor opens.
    putArtworkOnService (juce::Colours::red);
    auto& main = openEditor();
    auto& background = main.getBackground();
    auto& kits = processor->getSampleKitManager();
    loadKit (true);

    // Fetched after the set was applied: it fades in, then counts as current.
    ASSERT_TRUE (pumpUntil ([&] { return kits.getArtwork().isValid() && main.getKitArtwork() == kits.getArtwork(); }, 10000));
    EXPECT_EQ (main.getArtworkState(), MainContentComponent::KitArtworkCurrent);
    EXPECT_EQ (background.getArtwork(), kits.getArtwork());
    // The fade may already be over by the time the poll returns, so either state is accepted.
    EXPECT_TRUE (background.isFading() || background.getFadeProgress() == 1.0f);
    ASSERT_TRUE (pumpUntil ([&] { return ! background.isFadeTimerRunning(); }));

    // The same image again: current, no fade.
    main.artworkReady();
    EXPECT_EQ (main.getArtworkState(), MainContentComponent::KitArtworkCurrent);
    EXPECT_FALSE (background.isFading());

    // Switching views applies the set again: a current artwork shows at once.
    main.showBrowse();
    main.showPlay();
    EXPECT_EQ (main.getArtworkState(), MainContentComponent::KitArtworkCurrent);
    EXPECT_EQ (background.getArtwork(), kits.getArtwork());
    EXPECT_FALSE (background.isFading());

    // A new image on the service: fetched when the set loads again, and faded in.
    const auto old = kits.getArtwork();
    // Blue artwork published as version 2, fetched when the kit loads again.
    putArtworkOnService (juce::Colours::blue);
    loadKit (true);
    ASSERT_TRUE (pumpUntil ([&] { return kits.getArtwork().isValid() && kits.getArtwork() != old && main.getKitArtwork() == kits.getArtwork(); }, 10000));
    EXPECT_EQ (main.getArtworkState(), MainContentComponent::KitArtworkCurrent);
    EXPECT_EQ (background.getArtwork(), kits.getArtwork());
}

TEST_F (MainViewTest, ASetWithoutArtworkFadesInTheMoodForeground)
{
    // The artwork is removed from the service and from the local cache, so the kit has none.
    service.getContentFolder().getChildFile ("artwork").getChildFile (juce::String (kitId) + ".png").deleteFile();
    auto& main = openEditor();
    processor->getSampleKitManager().getArtworkManager().getCacheFile (kitId).deleteFile();
    auto& background = main.getBackground();
    loadKit (true);
    ASSERT_TRUE (main.getMoodForeground().isValid());
    // The state becomes NoKit and the background shows the mood's foreground instead.
    ASSERT_TRUE (pumpUntil ([&] { return main.getArtworkState() == MainContentComponent::NoKit
                                         && background.getArtwork() == main.getMoodForeground(); }, 10000));
    EXPECT_FALSE (main.getKitArtwork().isValid());
    ASSERT_TRUE (pumpUntil ([&] { return ! background.isFadeTimerRunning(); }));
    // The fade runs to completion at 1.
    EXPECT_FLOAT_EQ (background.getFadeProgress(), 1.0f);

    // While the page shows, an artwork notice changes nothing visible.
    main.showBrowse();
    const auto shown = background.getArtwork();
    // While the page shows, an artwork notice leaves the shown image as it was.
    main.artworkReady();
    EXPECT_EQ (background.getArtwork(), shown);
}

TEST_F (MainViewTest, AMoodPictureThatIsNoImageStaysEmpty)
{
    content_builder::MoodBuilder mood (moodId, "Broken pictures");
    // Thirteen bytes of plain text stored as the mood's foreground artwork.
    mood.entries["foreground-artwork"] = content_builder::Entry { juce::MemoryBlock ("not a picture", 13), 9 };
    mood.write (downloads);
    auto& main = openEditor();
    loadKit (true);
    EXPECT_FALSE (main.getMoodForeground().isValid());
    // Background image 0 still loads, so only the broken picture is dropped.
    EXPECT_TRUE (main.getBackground().getImage (0).isValid());
}

TEST_F (MainViewTest, AMoodThatCannotLoadIsLoggedAndTheSetStillApplies)
{
    content_builder::KitBuilder kit ("orphan-kit", "Orphan");
    // The kit names a mood that exists nowhere, so loading the mood must fail.
    kit.meta["moodId"] = "no-such-mood";
    kit.write (downloads);
    struct Log : Logger::Listener
    {
        std::vector<Logger::ErrorMessage> entries;
        void onErrorMessage (const Logger::ErrorMessage& m) override { entries.push_back (m); }
    } log;
    auto& main = openEditor();
    // Added after the editor opens and removed before the entries are checked.
    processor->logger.addListener (&log);
    ASSERT_NE (processor->getSampleKitManager().loadSampleKitById ("orphan-kit", true), nullptr);
    // The kit still applies: all 16 key labels appear.
    ASSERT_TRUE (pumpUntil ([&] { return main.getKeyLabels().size() == 16; }));
    ASSERT_TRUE (pumpUntil ([&] { return ! log.entries.empty(); }));
    processor->logger.removeListener (&log);
    // Other errors may be logged too, so the specific message is searched for.
    const auto it = std::find_if (log.entries.begin(), log.entries.end(), [] (const auto& e) { return e.message == "Load mood failed"; });
    ASSERT_NE (it, log.entries.end());
    EXPECT_EQ (it->context, "MainContentComponent::onActiveSampleKitLoaded");
    EXPECT_EQ (it->section, "MoodKitManager");
    EXPECT_EQ (it->severity, "Error");
    EXPECT_EQ (it->source, "App");
}

namespace
{
// A point of the keyboard over the given note, searched along one row.
std::optional<juce::Point<int>> findNote (KeyboardComponent& keyboard, int note, float rowShare)
{
    // The row is taken at rowShare of the keyboard height; x starts at 1, and the first x whose
    // note matches is returned, or nothing.
    const int y = (int) (keyboard.getHeight() * rowShare);
    for (int x = 1; x < keyboard.getWidth(); ++x)
        if (keyboard.xyToNote ({ (float) x, (float) y }).first == note)
            return juce::Point<int> (x, y);
    return std::nullopt;
}
} // namespace

TEST_F (MainViewTest, HoveringKeysAndTopBarElementsShowsTheirHelp)
{
    auto& main = openEditor();
    loadKit (true);
    editor_testing::OnDesktop onDesktop (*editor, { 50, 50, 945, 770 });
    auto& keyboard = main.getPlayScreen().getKeyboard();
    auto& help = main.getPlayScreen().getFXSection().getOutputBus().getTooltip();

    // Near the top, 20 % down, so the note found can be the black key 61.
    const auto black = findNote (keyboard, 61, 0.2f);
    ASSERT_TRUE (black.has_value());
    editor_testing::moveTo (keyboard, *black);
    // A black key shows the modifier help for its note, looked up through OutputBusTooltip.
    ASSERT_TRUE (pumpUntil ([&] { return help.getTitle() == helptexts::lookUp (helptexts::modifierHelpTitles, OutputBusTooltip::modifierIdForNote (61)); }));
    EXPECT_FALSE (help.getTitle().empty());
    EXPECT_EQ (help.getText(), helptexts::lookUp (helptexts::modifierHelpTexts, OutputBusTooltip::modifierIdForNote (61)));

    // Near the bottom, 90 % down, where note 48 is a white key.
    const auto white = findNote (keyboard, 48, 0.9f);
    ASSERT_TRUE (white.has_value());
    editor_testing::moveTo (keyboard, *white);
    // A white key's title is its label, with no text.
    ASSERT_TRUE (pumpUntil ([&] { return help.getTitle() == keyboard.getKeyLabel (48).toStdString(); }));
    EXPECT_EQ (keyboard.getKeyLabel (48), "Sample 1");
    EXPECT_TRUE (help.getText().empty());

    editor_testing::moveTo (main, { 5, 300 }); // off the keys: note -1
    ASSERT_TRUE (pumpUntil ([&] { return help.getTitle().empty(); }));

    auto& browse = main.getTopBar().getBrowseButton();
    editor_testing::moveTo (browse, browse.getLocalBounds().getCentre());
    // Top bar buttons show their help in the same tooltip.
    ASSERT_TRUE (pumpUntil ([&] { return help.getTitle() == helptexts::lookUp (helptexts::topBarHelpTitles, "browse"); }));
    EXPECT_FALSE (help.getTitle().empty());
}

TEST_F (MainViewTest, EffectsSectionColumnsAndHover)
{
    auto& main = openEditor();
    auto& fx = main.getPlayScreen().getFXSection();
    struct Case { int width; int column; std::array<int, 5> xs; };
    // Five equal columns per width: 169 wide every 183 px at 905 (gap 14), 191 every 209 at 1030
    // (gap 18), 156 every 167 at 828 (gap 11).
    for (const auto& c : { Case { 905, 169, { 0, 183, 366, 549, 732 } },
                           Case { 1030, 191, { 0, 209, 418, 627, 836 } },
                           Case { 828, 156, { 0, 167, 334, 501, 668 } } })
    {
        fx.setSize (c.width, 135);
        const std::array<juce::Component*, 5> columns { &fx.getFilterPad(), &fx.getLofiPad(), &fx.getReverbPad(), &fx.getDelayPad(), &fx.getOutputBus() };
        for (size_t i = 0; i < columns.size(); ++i)
            EXPECT_EQ (columns[i]->getBounds(), juce::Rectangle<int> (c.xs[i], 0, c.column, 135)) << c.width << " column " << i;
    }

    main.showPlay();
    editor_testing::OnDesktop onDesktop (*editor, { 50, 50, 945, 770 });
    auto& help = fx.getOutputBus().getTooltip();
    editor_testing::moveTo (fx.getReverbPad(), fx.getReverbPad().getLocalBounds().getCentre());
    // Hovering the reverb pad sets the hovered section to reverb and shows that help title.
    ASSERT_TRUE (pumpUntil ([&] { return fx.getHoveredSectionId() == "reverb"; }));
    EXPECT_EQ (help.getTitle(), helptexts::lookUp (helptexts::fxHelpTitles, "reverb"));
}

TEST_F (MainViewTest, TheFifteenParametersDriveAndFollowTheControls)
{
    auto& main = openEditor();
    auto& fx = main.getPlayScreen().getFXSection();
    auto& parameters = processor->getParameterManager();
    struct Row { const char* id; juce::Slider* slider; juce::Button* button; };
    const std::vector<Row> rows {
        { "FilterX", &fx.getFilterPad().getXSlider(), nullptr }, { "FilterY", &fx.getFilterPad().getYSlider(), nullptr },
        { "FilterPower", nullptr, &fx.getFilterPad().getPowerButton() },
        { "LofiX", &fx.getLofiPad().getXSlider(), nullptr }, { "LofiY", &fx.getLofiPad().getYSlider(), nullptr },
        { "LofiPower", nullptr, &fx.getLofiPad().getPowerButton() },
        { "ReverbX", &fx.getReverbPad().getXSlider(), nullptr }, { "ReverbY", &fx.getReverbPad().getYSlider(), nullptr },
        { "ReverbPower", nullptr, &fx.getReverbPad().getPowerButton() },
        { "DelayX", &fx.getDelayPad().getXSlider(), nullptr }, { "DelayY", &fx.getDelayPad().getYSlider(), nullptr },
        { "DelayPower", nullptr, &fx.getDelayPad().getPowerButton() },
        { "FXMix", &fx.getOutputBus().getFxMixSlider(), nullptr },
        { "FXMixPower", nullptr, &fx.getOutputBus().getPowerButton() },
        { "Output", &fx.getOutputBus().getOutputSlider(), nullptr } };
    // Guards the table against a missing or added row.
    ASSERT_EQ (rows.size(), 15u);

    for (const auto& row : rows)
    {
        auto* parameter = parameters.getParameter (row.id);
        ASSERT_NE (parameter, nullptr) << row.id;

        // Host to control.
        const float hostNormalised = parameter->getValue() < 0.5f ? 0.9f : 0.1f;
        parameter->setValueNotifyingHost (hostNormalised);
        ASSERT_TRUE (pumpUntil ([&]
        {
            if (row.slider != nullptr)
                return std::abs (row.slider->getValue() - parameter->convertFrom0to1 (hostNormalised)) < 0.02 * (row.slider->getMaximum() - row.slider->getMinimum());
            // A button follows a normalised value above 0.5 as on.
            return row.button->getToggleState() == (hostNormalised > 0.5f);
        })) << row.id;

        // Control to host.
        if (row.slider != nullptr)
        {
            // 30 % into the slider's range, sent synchronously.
            const double target = row.slider->getMinimum() + 0.3 * (row.slider->getMaximum() - row.slider->getMinimum());
            row.slider->setValue (target, juce::sendNotificationSync);
            ASSERT_TRUE (pumpUntil ([&] { return std::abs (parameter->convertFrom0to1 (parameter->getValue()) - target) < 0.02 * (row.slider->getMaximum() - row.slider->getMinimum()); })) << row.id;
        }
        else
        {
            // Flips the button, then waits for the parameter to cross 0.5 the same way.
            const bool wanted = ! row.button->getToggleState();
            row.button->setToggleState (wanted, juce::sendNotificationSync);
            ASSERT_TRUE (pumpUntil ([&] { return (parameter->getValue() > 0.5f) == wanted; })) << row.id;
        }
    }
}
