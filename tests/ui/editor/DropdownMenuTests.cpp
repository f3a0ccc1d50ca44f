/*
 * Tests the top bar's dropdown menus and selector boxes: the button's state while its call-out box
 * is open and after it closes, closing a box by pressing its button, which row clicks run an
 * action, how a failed browser launch is reported, the help menu's fixed layout, rescans after the
 * settings dialog, logout, and the update dots. Each test builds a TopBarFixture, clicks a button,
 * then waits through openMenu for the box before reading or clicking its rows. The recorder
 * structs below install their test hook or listener in the constructor and remove it in the
 * destructor, so each must stay in scope for as long as the clicks it observes.
 */
#include "ui/editor/AlertWatcher.h"
#include "ui/editor/TopBarTestSupport.h"

#include "support/ContentService.h"
#include "online/ContentUpdaterSubsystem.h"
#include "online/SessionManager.h"
#include "ui/editor/BrowserOpener.h"
#include "ui/editor/HelpDropdownMenu.h"
#include "ui/editor/SettingsDialog.h"
#include "ui/editor/SettingsDropdownMenu.h"

#include <gtest/gtest.h>

#include <functional>

using namespace topbar_testing;
using testing_support::pumpMessages;
using testing_support::pumpUntil;

namespace
{
// Pumps messages until a call-out box is open, giving up at the 20000 limit, then casts the box's
// first child to the wanted menu type; returns null when no box appears or that child is of
// another type.
template <typename MenuType>
MenuType* openMenu()
{
    if (! pumpUntil ([] { return findOpenCallOutBox() != nullptr; }, 20000))
        return nullptr;
    return dynamic_cast<MenuType*> (findOpenCallOutBox()->getChildComponent (0));
}

// Replaces BrowserOpener's process starter so that each launch's argument list is recorded and
// reported as started; passing nullptr in the destructor removes the hook when the recorder leaves
// scope.
struct StarterRecorder
{
    StarterRecorder()
    {
        BrowserOpener::setStarterForTesting ([this] (const std::vector<std::string>& argv)
        {
            starts.push_back (argv);
            return true;
        });
    }
    ~StarterRecorder() { BrowserOpener::setStarterForTesting (nullptr); }
    std::vector<std::vector<std::string>> starts;
};

// Listens to the SessionManager singleton for its whole lifetime and counts the loggedOut
// notifications.
struct SessionRecorder : SessionManager::Listener
{
    SessionRecorder() { SessionManager::getInstance().addListener (this); }
    ~SessionRecorder() override { SessionManager::getInstance().removeListener (this); }
    void loggedOut() override { ++logouts; }
    int logouts = 0;
};

// Counts sampleKitsScanned calls; the test adds it to the kit manager and removes it again itself.
struct ScanCounter : samplekit::Listener
{
    void sampleKitsScanned (const std::vector<samplekit::SampleKitInfo>&) override { ++scans; }
    int scans = 0;
};

struct ScopedLauncher
{
    explicit ScopedLauncher (SettingsDialog::Launcher l) { SettingsDialog::setLauncherForTesting (std::move (l)); }
    ~ScopedLauncher() { SettingsDialog::setLauncherForTesting (nullptr); }
};

// A screen point 440 px right of and 19 px below the bar's top-left corner, used where the tests
// need the mouse or a click away from the menu's button.
juce::Point<int> outside (TopBarFixture& f) { return f.bar->getScreenPosition() + juce::Point<int> (440, 19); }

// A press on the button whose box opened at `opened`: the box goes while the press lasts, and the
// press's drags and release then reach the button, which the mouse is still over. False when the
// box does not go.
bool pressThroughItsBox (juce::Point<int> centre, juce::Time opened)
{
    // Moving first gives the button its hover before the press arrives.
    moveMouse (centre);
    // JUCE's box lets a press on its button through only once it is 200 ms old, by the clock.
    if (! pumpUntil ([opened] { return (juce::Time::getCurrentTime() - opened).inMilliseconds() > 200; }))
        return false;
    press (centre);
    // Waits for the box to go before the drag, so the drag and release reach the button itself.
    if (! pumpUntil (noCallOutBoxLeft, 20000))
        return false;
    // A drag one pixel to the right with the button held, still inside the button.
    sendButton (centre + juce::Point<int> (1, 0), true);
    pumpMessages (20);
    release (centre);
    return true;
}
} // namespace

TEST (DropdownMenus, TheButtonStaysDownWhileItsMenuIsOpenThenShowsOverOrNormal)
{
    TopBarFixture f;
    auto& help = f.bar->getHelpButton();
    click (help);
    ASSERT_NE (openMenu<HelpDropdownMenu>(), nullptr);
    // Taken once the box exists, so the 200 ms wait in pressThroughItsBox runs from no earlier
    // than the box's opening.
    const auto opened = juce::Time::getCurrentTime();
    EXPECT_EQ (help.getState(), juce::Button::buttonDown);

    moveMouse (outside (f)); // leaving the button keeps it pressed
    EXPECT_EQ (help.getState(), juce::Button::buttonDown);

    // A press on the button closes the menu; its drags and release must not open another.
    ASSERT_TRUE (pressThroughItsBox (help.getScreenBounds().getCentre(), opened));
    EXPECT_EQ (countVisibleCallOutBoxes(), 0);
    EXPECT_FALSE (help.isMenuOpen());
    // Over, not normal, because the release happened with the mouse still on the button.
    EXPECT_EQ (help.getState(), juce::Button::buttonOver);

    // Closed with the mouse elsewhere: normal.
    auto& settings = f.bar->getSettingsButton();
    click (settings);
    ASSERT_NE (openMenu<SettingsDropdownMenu>(), nullptr);
    EXPECT_EQ (settings.getState(), juce::Button::buttonDown);
    // A click away from the menu dismisses the box; the state is then polled because it changes
    // only after the box has gone.
    click (outside (f));
    ASSERT_TRUE (pumpUntil ([] { return findOpenCallOutBox() == nullptr; }, 20000));
    EXPECT_TRUE (pumpUntil ([&] { return settings.getState() == juce::Button::buttonNormal; }, 20000)) << settings.getState(); // once the box has gone
}

// The selectors' boxes close on a press on their selector as the menus do: the press's drags
// and release, once the box is gone, open no other box.
TEST (DropdownMenus, APressThatClosesASelectorsBoxNeverOpensItAgain)
{
    TopBarFixture f;
    auto& instrument = f.bar->getInstrumentComboBox();
    auto& key = f.bar->getKeyComboBox();
    // One entry per selector: a name for the failure trace, the button that opens its box, and a
    // check on whether its popup is shown.
    struct Selector
    {
        const char* name;
        juce::Button* button;
        std::function<bool()> shown;
    };
    const Selector selectors[] = {
        { "set selector", &instrument, [&] { return instrument.isPopupShown(); } },
        { "key selector", &key, [&] { return key.isPopupShown(); } },
    };
    for (const auto& s : selectors)
    {
        SCOPED_TRACE (s.name);
        auto* selector = s.button;
        const auto& shown = s.shown;
        click (*selector);
        ASSERT_TRUE (pumpUntil ([&] { return shown() && findOpenCallOutBox() != nullptr; }, 20000));
        // The box has just appeared, so the current time stands in for its opening time.
        ASSERT_TRUE (pressThroughItsBox (selector->getScreenBounds().getCentre(), juce::Time::getCurrentTime()));
        pumpMessages (50);
        EXPECT_EQ (countVisibleCallOutBoxes(), 0);
        EXPECT_FALSE (shown());
        // Only "not down" is checked, as the state after the release may be over or normal.
        EXPECT_NE (selector->getState(), juce::Button::buttonDown);
    }
}

TEST (DropdownMenus, RowsRunTheirActionOnAClickButNotAfterADrag)
{
    TopBarFixture f;
    StarterRecorder starter;
    click (f.bar->getHelpButton());
    auto* menu = openMenu<HelpDropdownMenu>();
    ASSERT_NE (menu, nullptr);

    const auto faq = menu->getFaqRow().getScreenBounds().getCentre();
    press (faq);
    // Three moves of 4, 8 and 12 px with the button held, then a release 12 px from the press
    // point: a drag, so no row action may run.
    for (int dx : { 4, 8, 12 })
    {
        sendButton (faq + juce::Point<int> (dx, 0), true); // moved with the button held
        pumpMessages (20);
    }
    release (faq + juce::Point<int> (12, 0));
    EXPECT_TRUE (starter.starts.empty());

    // A click on the label inside the row counts as the row's.
    click (menu->getFaqRow().getScreenBounds().getCentre());
    click (menu->getRequestRow().getScreenBounds().getCentre());
    // Exactly two starts: the dragged press added none, and each click added one.
    ASSERT_EQ (starter.starts.size(), 2u);
    EXPECT_EQ (starter.starts[0], (std::vector<std::string> { "xdg-open", ServiceUrlPieces::helpPageUrl.toStdString() }));
    EXPECT_EQ (starter.starts[1], (std::vector<std::string> { "xdg-open", ServiceUrlPieces::helpRequestUrl.toStdString() }));
    EXPECT_TRUE (ServiceUrlPieces::helpPageUrl.endsWith ("/hc/en-us/categories/4405042741015-Tessivane"));
    EXPECT_TRUE (ServiceUrlPieces::helpRequestUrl.endsWith ("/hc/en-us/requests/new?ticket_form_id=1500003255161"));

    // The links leave the menu open; the thumbnail starts the tour and closes it.
    EXPECT_NE (findOpenCallOutBox(), nullptr);
    // The link rows leave the main view untouched; only the thumbnail should call it.
    EXPECT_TRUE (f.mainView.calls.empty());
    click (menu->getThumbnail());
    ASSERT_TRUE (pumpUntil ([] { return findOpenCallOutBox() == nullptr; }, 20000));
    EXPECT_EQ (f.mainView.calls, std::vector<std::string> { "onboarding" });
    EXPECT_TRUE (pumpUntil ([&] { return f.bar->getHelpButton().getState() == juce::Button::buttonNormal; }, 20000))
        << f.bar->getHelpButton().getState(); // once the box has gone
}

TEST (DropdownMenus, AHelpPageThatCannotOpenIsLoggedAndReported)
{
    TopBarFixture f;
    // A starter that reports failure makes every launch fail, which should produce both a log
    // entry and an alert.
    BrowserOpener::setStarterForTesting ([] (const std::vector<std::string>&) { return false; });
    struct LogRecorder : Logger::Listener
    {
        std::vector<Logger::ErrorMessage> entries;
        void onErrorMessage (const Logger::ErrorMessage& m) override { entries.push_back (m); }
    } log;
    f.processor->logger.addListener (&log);
    AlertWatcher watcher;

    click (f.bar->getHelpButton());
    auto* menu = openMenu<HelpDropdownMenu>();
    ASSERT_NE (menu, nullptr);
    click (menu->getFaqRow().getScreenBounds().getCentre());
    // Waits for both the log entry and the alert, as either may come first.
    EXPECT_TRUE (pumpUntil ([&] { return ! log.entries.empty() && ! watcher.alerts.empty(); }, 20000));
    EXPECT_EQ (watcher.alerts, std::vector<std::string> { "Error|Could not open the web page.|OK" });
    ASSERT_FALSE (log.entries.empty());
    // The entry names the opener as its context and carries the URL that failed as its content.
    EXPECT_EQ (log.entries[0].context, "BrowserOpener::open");
    EXPECT_EQ (log.entries[0].content, ServiceUrlPieces::helpPageUrl.toStdString());

    BrowserOpener::setStarterForTesting (nullptr);
    f.processor->logger.removeListener (&log);
}

TEST (DropdownMenus, HelpMenuLayoutAndRowGeometry)
{
    installLookAndFeel();
    RecordingMainView view;
    HelpDropdownMenu menu (view, {});
    // A fixed size, so that each child's bounds can be checked against exact numbers.
    menu.setSize (208, 256);
    // Rows stack from y 8 at 34 px each: 8 + 34 = 42 for the second row, 42 + 34 = 76 for the 15
    // px separator, and 76 + 15 = 91 for the heading.
    EXPECT_EQ (menu.getFaqRow().getBounds(), juce::Rectangle<int> (0, 8, 208, 34));
    EXPECT_EQ (menu.getRequestRow().getBounds(), juce::Rectangle<int> (0, 42, 208, 34));
    EXPECT_EQ (menu.getSeparator().getBounds(), juce::Rectangle<int> (0, 76, 208, 15));
    EXPECT_EQ (menu.getTourHeading().getBounds(), juce::Rectangle<int> (13, 91, 195, 34));
    // The thumbnail is 13 px in from each side (13 + 182 + 13 = 208) and ends at 132 + 111 = 243,
    // 13 px above the 256 px bottom.
    EXPECT_EQ (menu.getThumbnail().getBounds(), juce::Rectangle<int> (13, 132, 182, 111));
    // The row's label has the same 13 px inset as the heading and the thumbnail.
    EXPECT_EQ (menu.getFaqRow().getLabel().getX(), 13);

    DropdownMenuItem row ("Settings", nullptr, {});
    row.setSize (120, 34);
    // On a 34 px row the badge is 6 px wide and sits 7 px from the top.
    EXPECT_EQ (row.getBadgeBounds().getY(), 7);
    EXPECT_EQ (row.getBadgeBounds().getWidth(), 6);
    int dismissals = 0;
    {
        DropdownMenu plain ([&] { ++dismissals; });
        plain.setVisible (true);
        plain.setVisible (false);
    }
    // A show, a hide and the destruction together run the dismissal callback twice.
    EXPECT_EQ (dismissals, 2);

    // The tour's play symbol only on a thumbnail big enough for it.
    EXPECT_TRUE (VideoThumbnailButton::playSymbol (43.0f, 60.0f).isEmpty());
    EXPECT_TRUE (VideoThumbnailButton::playSymbol (60.0f, 53.0f).isEmpty());
    EXPECT_FALSE (VideoThumbnailButton::playSymbol (182.0f, 111.0f).isEmpty());
}

TEST (DropdownMenus, SettingsRescansBothLibrariesOnlyInAChangedDownloadLocation)
{
    // Made before the fixture, so that it is the download location in use when the processor
    // starts.
    const auto first = makeDownloadFolder();
    TopBarFixture f;
    ScanCounter counter;
    f.processor->getSampleKitManager().addListener (&counter);

    // A second folder holding one kit and one mood, to switch to in the "changed" round.
    const auto second = testing_support::makeTempFolder ("moved");
    writeKit (second, "kit-moved", "Moved", 1700000000000);
    content_builder::MoodBuilder ("mood-moved", "Moved Mood").write (second);

    // The unchanged round runs first, so any scan counted in it would already break the count of
    // one at the end.
    for (const bool change : { false, true })
    {
        SCOPED_TRACE (change ? "changed" : "unchanged");
        int launches = 0;
        // Replaces the settings dialog: it checks that the dialog is centred on the main view with
        // no pending update, changes the download location only in the changed round, then closes
        // as the dialog would.
        ScopedLauncher launcher ([&] (AudioPluginAudioProcessor&, juce::Component& centre, VersionUpdater&,
                                      std::function<void()> onClose, PendingContentUpdate pending)
        {
            ++launches;
            EXPECT_EQ (&centre, static_cast<juce::Component*> (&f.mainView));
            EXPECT_FALSE (pending.has_value());
            // The dialog's own modal loop: the menu's box goes meanwhile.
            pumpMessages (200);
            if (change)
                Preferences::getInstance()->getUserSettings()->setValue (SettingsKeys::downloadLocation, second.getFullPathName());
            onClose();
        });

        click (f.bar->getSettingsButton());
        auto* menu = openMenu<SettingsDropdownMenu>();
        ASSERT_NE (menu, nullptr);
        click (menu->getSettingsRow().getScreenBounds().getCentre());
        // Both the launch and the closed box are required before going on, so the next round
        // starts with no box open.
        ASSERT_TRUE (pumpUntil ([&] { return launches == 1 && noCallOutBoxLeft(); }, 20000));
        if (change)
            ASSERT_TRUE (pumpUntil ([&] { return counter.scans == 1 && f.bar->getInstrumentList().size() == 1; }, 20000));
        pumpMessages (200); // for a scan that should not come
    }

    EXPECT_EQ (f.processor->getSampleKitManager().getKitsDirectory(), second);
    EXPECT_EQ (f.processor->getMoodKitManager().getMoodsDirectory(), second);
    ASSERT_EQ (f.bar->getInstrumentList().size(), 1u);
    EXPECT_EQ (f.bar->getInstrumentList()[0].id, "kit-moved");
    // One scan over both rounds: the unchanged round added none.
    EXPECT_EQ (counter.scans, 1);
    juce::ignoreUnused (first);
    f.processor->getSampleKitManager().removeListener (&counter);
}

TEST (DropdownMenus, LogOutWithNobodyLoggedInStillNotifiesAndCloses)
{
    TopBarFixture f;
    SessionRecorder recorder;
    // A logout before the menu clears any session, and its notification is waited for and cleared
    // so it cannot count as the menu's.
    SessionManager::getInstance().logout();
    ASSERT_TRUE (pumpUntil ([&] { return recorder.logouts == 1; }, 10000)); // told of this one before the menu's
    recorder.logouts = 0;

    click (f.bar->getSettingsButton());
    auto* menu = openMenu<SettingsDropdownMenu>();
    ASSERT_NE (menu, nullptr);
    click (menu->getLogOutRow().getScreenBounds().getCentre());
    // The menu's logout must notify once and close the box even though nobody was logged in.
    EXPECT_TRUE (pumpUntil ([&] { return recorder.logouts == 1 && findOpenCallOutBox() == nullptr; }, 20000));
    EXPECT_FALSE (SessionManager::getInstance().isLoggedIn());
}

TEST (DropdownMenus, DotsFollowANewerPluginVersionAndPendingSetUpdates)
{
    auto& service = testing_support::ContentService::shared();
    service.pointSettingsHere();

    // Nothing pending: no dot anywhere.
    {
        TopBarFixture f;
        EXPECT_TRUE (f.bar->getSettingsButton().getBadgeBounds().isEmpty());
        click (f.bar->getSettingsButton());
        auto* menu = openMenu<SettingsDropdownMenu>();
        ASSERT_NE (menu, nullptr);
        EXPECT_FALSE (menu->getSettingsRow().isBadgeVisible());
        // The box is dismissed and waited out so that the next fixture starts with none open.
        findOpenCallOutBox()->dismiss();
        pumpUntil ([] { return findOpenCallOutBox() == nullptr; }, 20000);
    }

    // A newer plug-in version read from the service.
    {
        // A service override announcing plug-in version 9.0.0, read by the fixture's version
        // updater from the URL given below.
        auto* plugin = new juce::DynamicObject();
        plugin->setProperty ("version", "9.0.0");
        plugin->setProperty ("url", "https://example.invalid/get");
        auto* root = new juce::DynamicObject();
        root->setProperty ("plugin", juce::var (plugin));
        service.writeOverrides (juce::var (root));

        TopBarFixture f ({ 100, 100, 681, 38 }, service.url ("/plugin/version.json"));
        auto& updater = f.versionUpdater;
        updater.startThread();
        ASSERT_TRUE (pumpUntil ([&] { return updater.isNewVersionAvailable(); }, 10000));
        // The thread is stopped once the new version is seen; the pumping after it lets the bar
        // update its badge.
        updater.stopThread (1000);
        pumpMessages (50);

        // A 6 × 6 dot in the top-right corner of the 34 px button: 28 + 6 = 34.
        EXPECT_EQ (f.bar->getSettingsButton().getBadgeBounds(), juce::Rectangle<int> (28, 0, 6, 6));
        auto image = f.bar->getSettingsButton().createComponentSnapshot ({ 0, 0, 34, 34 }, false);
        // Pixel (31, 3) lies inside that dot, which spans x 28–33 and y 0–5.
        EXPECT_EQ (image.getPixelAt (31, 3).getARGB(), 0xFFE11534u);
        click (f.bar->getSettingsButton());
        auto* menu = openMenu<SettingsDropdownMenu>();
        ASSERT_NE (menu, nullptr);
        EXPECT_TRUE (menu->getSettingsRow().isBadgeVisible());
        findOpenCallOutBox()->dismiss();
        pumpUntil ([] { return findOpenCallOutBox() == nullptr; }, 20000);
        // An empty override, so the later section sees no newer plug-in version.
        service.writeOverrides (juce::var (new juce::DynamicObject()));
    }

    // Newer set versions found after a login.
    {
        auto version = [] (int v)
        {
            auto* o = new juce::DynamicObject();
            o->setProperty ("version", v);
            return juce::var (o);
        };
        // The service lists kit-upd at version 2, its content folder holds the kit, and the
        // download folder holds an installed copy of it.
        auto* kits = new juce::DynamicObject();
        kits->setProperty ("kit-upd", version (2));
        auto* root = new juce::DynamicObject();
        root->setProperty ("kits", juce::var (kits));
        root->setProperty ("moods", juce::var (new juce::DynamicObject()));
        service.writeOverrides (juce::var (root));

        content_builder::KitBuilder ("kit-upd", "Upd").write (service.getContentFolder());
        const auto folder = makeDownloadFolder();
        writeKit (folder, "kit-upd", "Upd", 1700000000000);
        // Logged out and with a content update sent, the fixture starts with no dot.
        SessionManager::getInstance().logout();
        ContentUpdaterSubsystem::sendContentWasUpdated();
        pumpMessages (50);
        TopBarFixture f;
        EXPECT_TRUE (f.bar->getSettingsButton().getBadgeBounds().isEmpty());
        // Logging in starts the content check that finds the newer kit version.
        SessionManager::getInstance().login ("token-dots");
        ASSERT_TRUE (pumpUntil ([] { return ContentUpdaterSubsystem::hasNewContent(); }, 10000));
        pumpMessages (50);
        EXPECT_EQ (f.bar->getSettingsButton().getBadgeBounds(), juce::Rectangle<int> (28, 0, 6, 6));
        click (f.bar->getSettingsButton());
        auto* menu = openMenu<SettingsDropdownMenu>();
        ASSERT_NE (menu, nullptr);
        EXPECT_TRUE (menu->getSettingsRow().isBadgeVisible());
        findOpenCallOutBox()->dismiss();
        pumpUntil ([] { return findOpenCallOutBox() == nullptr; }, 20000);

        // A content update clears the pending state, and with it the dot.
        ContentUpdaterSubsystem::sendContentWasUpdated();
        pumpMessages (50);
        EXPECT_TRUE (f.bar->getSettingsButton().getBadgeBounds().isEmpty());
        SessionManager::getInstance().logout();
        pumpMessages (50);
        service.writeOverrides (juce::var (new juce::DynamicObject()));
    }
}
