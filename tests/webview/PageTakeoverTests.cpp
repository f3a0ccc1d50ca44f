// The page taken over and given back, again and again: the tour, the log-in page and the view
// switches move the web view from one parent to another, often within one click, while the X
// server still has news for the embedding that was let go of.

#include "EditorOnDesktop.h"
#include "StubHelper.h"
#include "online/SessionManager.h"
#include "processor/AudioPluginAudioProcessor.h"
#include "processor/StateManager.h"
#include "support/ContentService.h"
#include "support/SessionChange.h"
#include "support/TestEnvironment.h"
#include "ui/editor/AudioPluginAudioProcessorEditor.h"
#include "ui/editor/HelpDropdownMenu.h"
#include "ui/editor/MainContentComponent.h"
#include "webview/WebViewComponent.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <typeinfo>

// X last: its macros (None, Status) clash with names above.
#include "XTestInput.h"

namespace
{
// Windows of the page's helper may go while a test walks the tree; Xlib's own handler would end
// the test program at the first error. Only this thread talks to X meanwhile.
struct IgnoringXErrors
{
    IgnoringXErrors() : previous (XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; })) {}
    ~IgnoringXErrors() { XSetErrorHandler (previous); }
    XErrorHandler previous;
};

// The XEMBED_EMBEDDED_NOTIFY messages the stand-in plug received, by the embedder's window.
std::map<juce::String, int> embeddedNotifications (const StubHelper& stub)
{
    std::map<juce::String, int> byHost;
    for (const auto& line : stub.lines())
        if (line.startsWith ("xembed 0 "))
            ++byHost[line.fromLastOccurrenceOf (" ", false, false)];
    return byHost;
}

// The stand-in's plug window.
unsigned long plugOf (const StubHelper& stub)
{
    for (const auto& line : stub.lines())
        if (line.startsWith ("plug "))
            return (unsigned long) line.fromFirstOccurrenceOf (" ", false, false).getLargeIntValue();
    return 0;
}

// Whether the X window lies inside the desktop component's window on the X server.
bool insideWindowOf (unsigned long window, juce::Component& topLevel)
{
    auto* peer = topLevel.getPeer();
    auto* display = XOpenDisplay (nullptr);
    if (peer == nullptr || display == nullptr)
        return false;

    IgnoringXErrors ignoring;
    bool inside = false;
    for (auto current = (::Window) window; current != 0 && ! inside;)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (! XQueryTree (display, current, &root, &parent, &children, &count))
            break;
        if (children != nullptr)
            XFree (children);
        inside = parent == (::Window) peer->getNativeHandle();
        current = parent != root ? parent : 0;
    }
    XSync (display, False);
    XCloseDisplay (display);
    return inside;
}
} // namespace

// Inside one click the page is shown where it lives (JUCE embeds its plug and resizes it to the
// page's new size) and at once taken elsewhere (that embedding is let go of), as the presenter
// does it. The X server's report of that first embedding reaches JUCE in the same round of
// events: an embedding that took it as a new client would hold the plug again, and its queued
// resize calls would outlive it.
TEST (PageTakeover, AnEmbeddingLetGoOfWithinAClickNeverHoldsThePlugAgain)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display (scripts/with-display.sh)";

    StubHelper stub ("plug");
    auto processor = std::make_unique<AudioPluginAudioProcessor>();
    testing_support::pumpMessages (100);

    juce::Component window, home, elsewhere;
    juce::TextButton takeOver ("Take over");
    window.setBounds (60, 60, 640, 520);
    takeOver.setBounds (0, 0, 160, 40);
    home.setBounds (0, 40, 640, 480);
    elsewhere.setBounds (0, 40, 640, 480);
    window.addAndMakeVisible (takeOver);
    window.addAndMakeVisible (home);
    window.addAndMakeVisible (elsewhere);
    elsewhere.setInterceptsMouseClicks (false, true);

    XTestInput input;
    ASSERT_TRUE (input.isValid());
    int rounds = 0;
    {
        WebViewComponent view (*processor, false, stub.executable);
        home.addChildComponent (view);
        view.goToURL ("http://127.0.0.1:9/");
        window.addToDesktop (0);
        window.setVisible (true);
        ASSERT_TRUE (testing_support::pumpUntil ([&] { return stub.linesOfType ("load").size() == 1; }, 20000));

        bool tookOver = false;
        takeOver.onClick = [&]
        {
            view.setVisible (true);
            tookOver = view.isPageAttached(); // shown where it was: embedded
            elsewhere.addAndMakeVisible (view);
            view.setBounds (elsewhere.getLocalBounds());
        };

        for (int size = 0; size < 8; ++size)
        {
            SCOPED_TRACE (size);
            // Hidden where it lives, the page gets a size its plug has not had.
            home.setSize (640 - 30 * size, 480 - 20 * size);
            view.setBounds (home.getLocalBounds());

            // A plug still being hidden is not embedded again: clicks go on until the last hide is
            // done, which a busy machine answers late. (A click the window manager took is waited
            // for in full before the next: the wait allows for a few.)
            tookOver = false;
            const auto giveUpAt = juce::Time::getMillisecondCounter() + (juce::uint32) testing_support::waitLimit (20000);
            while (! tookOver && juce::Time::getMillisecondCounter() < giveUpAt)
            {
                input.click (takeOver.getScreenBounds().getCentre());
                testing_support::pumpUntil ([&] { return view.getParentComponent() == &elsewhere; }, 5000);
                if (! tookOver)
                {
                    home.addChildComponent (view);
                    view.setVisible (false);
                    testing_support::pumpMessages (200);
                }
            }
            ASSERT_TRUE (tookOver);
            ++rounds;

            // Where it was taken, the page is embedded again and shows inside the window.
            ASSERT_TRUE (testing_support::pumpUntil ([&] { return view.isPageAttached(); }, 10000));
            EXPECT_TRUE (insideWindowOf (plugOf (stub), window));

            // Given back, hidden.
            home.addChildComponent (view);
            view.setVisible (false);
            ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! view.isPageAttached(); }, 10000));
        }
        testing_support::pumpMessages (300);
    }
    testing_support::pumpMessages (300);

    // Every embedding told the plug once that it holds it; one that told it twice took it again
    // after it had let it go.
    const auto notifications = embeddedNotifications (stub);
    EXPECT_GE ((int) notifications.size(), 2 * rounds);
    for (const auto& [host, count] : notifications)
        EXPECT_EQ (count, 1) << "embedder window " << host;
}

namespace
{
// Where a page's plug shows inside the desktop component's window, in that window's coordinates,
// as the X server has it: a viewable window below it that speaks XEmbed. Nothing when none shows.
std::optional<juce::Rectangle<int>> pagePlaceIn (juce::Component& topLevel)
{
    auto* peer = topLevel.getPeer();
    auto* display = XOpenDisplay (nullptr);
    if (peer == nullptr || display == nullptr)
        return {};

    IgnoringXErrors ignoring;
    const auto xembedInfo = XInternAtom (display, "_XEMBED_INFO", False);
    std::function<::Window (::Window)> search = [&] (::Window window) -> ::Window
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (! XQueryTree (display, window, &root, &parent, &children, &count))
            return 0;
        ::Window found = 0;
        for (unsigned int i = 0; i < count && found == 0; ++i)
        {
            XWindowAttributes attributes;
            int propertyCount = 0;
            auto* properties = XListProperties (display, children[i], &propertyCount);
            const bool speaksXEmbed = properties != nullptr && std::find (properties, properties + propertyCount, xembedInfo) != properties + propertyCount;
            if (properties != nullptr)
                XFree (properties);
            if (speaksXEmbed && XGetWindowAttributes (display, children[i], &attributes) && attributes.map_state == IsViewable)
                found = children[i];
            else
                found = search (children[i]);
        }
        if (children != nullptr)
            XFree (children);
        return found;
    };

    const auto window = (::Window) peer->getNativeHandle();
    std::optional<juce::Rectangle<int>> place;
    if (const auto plug = search (window))
    {
        XWindowAttributes attributes;
        int x = 0, y = 0;
        ::Window child = 0;
        if (XGetWindowAttributes (display, plug, &attributes) && XTranslateCoordinates (display, plug, window, 0, 0, &x, &y, &child))
            place = juce::Rectangle<int> (x, y, attributes.width, attributes.height);
    }
    XSync (display, False);
    XCloseDisplay (display);
    return place;
}

bool pageShowsIn (juce::Component& topLevel)
{
    return pagePlaceIn (topLevel).has_value();
}

// Moves and resizes a desktop component's window as the window manager does, from outside JUCE.
void moveAndResizeFromOutside (juce::Component& topLevel, juce::Rectangle<int> bounds)
{
    if (auto* display = XOpenDisplay (nullptr))
    {
        XMoveResizeWindow (display, (::Window) topLevel.getPeer()->getNativeHandle(), bounds.getX(), bounds.getY(),
                           (unsigned) bounds.getWidth(), (unsigned) bounds.getHeight());
        XCloseDisplay (display);
    }
}

// A person signs in on the page's form, shown while nobody is signed in; true once the plug-in
// has the token. (The event script places its name between quotes as it is: a name that closes
// them carries a statement in.)
bool signInOnPage (WebViewComponent& page, const juce::String& name)
{
    for (int attempt = 0; attempt < 20 && ! SessionManager::getInstance().isLoggedIn(); ++attempt)
    {
        page.dispatchEvent ("tessivane-test\")); { const form = document.getElementById('sign-in-form');"
                            " if (form && !document.getElementById('sign-in').hidden) {"
                            " document.getElementById('sign-in-name').value = " + juce::JSON::toString (name) + "; form.requestSubmit(); } }"
                            " void ((\"");
        testing_support::pumpUntil ([] { return SessionManager::getInstance().isLoggedIn(); }, 1000);
    }
    return SessionManager::getInstance().isLoggedIn();
}

// Moves and resizes the window from outside until JUCE has it there; false when it never gets there.
bool resizeFromOutside (juce::Component& topLevel, juce::Rectangle<int> bounds)
{
    // twm resizes the window before it moves its frame, and tells nothing of that move: JUCE,
    // reading the window's place as the resize reaches it, may keep the old place. Asking for the
    // same place again then changes nothing, so a later try goes a pixel aside first: a move alone
    // is told, and JUCE reads the place again.
    for (int attempt = 0; attempt < 5 && topLevel.getBounds() != bounds; ++attempt)
    {
        if (attempt > 0)
        {
            moveAndResizeFromOutside (topLevel, bounds.translated (1, 0));
            testing_support::pumpUntil ([&] { return topLevel.getBounds() == bounds.translated (1, 0); }, 1000);
        }
        moveAndResizeFromOutside (topLevel, bounds);
        testing_support::pumpUntil ([&] { return topLevel.getBounds() == bounds; }, 2000);
    }
    return topLevel.getBounds() == bounds;
}

using testing_support::sessionChangeHeard;

// A processor whose editor opens on the given view, signed in in the plug-in and on the page (a
// page without a session says nobody is signed in).
std::unique_ptr<AudioPluginAudioProcessor> signedInProcessor (testing_support::ContentService& service, int view)
{
    service.pointSettingsHere();
    sessionChangeHeard ([] { SessionManager::getInstance().login ("takeover-token"); });
    auto processor = std::make_unique<AudioPluginAudioProcessor>();
    testing_support::pumpMessages (100);
    processor->getUIStateManager().setLastActiveView (view);
    processor->getUIStateManager().setLastUrl (service.url ("/account/sign-in?name=Kim&next=%2F"));
    return processor;
}

juce::Component* closeButtonOf (juce::Component& presenter)
{
    for (auto* child : presenter.getChildren())
        if (child->getName() == "Close")
            return child;
    return &presenter;
}

// The presses and releases a button heard (a press a modal box took never reaches it), and the
// clicks it made of them (each opens its menu).
struct PressCount : juce::MouseListener,
                    juce::Button::Listener
{
    int downs = 0, ups = 0, clicks = 0;
    void mouseDown (const juce::MouseEvent&) override { ++downs; }
    void mouseUp (const juce::MouseEvent&) override { ++ups; }
    void buttonClicked (juce::Button*) override { ++clicks; }
};

// What a click at the point met, for a menu that did not open: where the X server has the window
// against JUCE's idea of it, what JUCE finds there, and what held the press.
juce::String whatTheClickMet (juce::Component& topLevel, juce::Point<int> point, const PressCount& presses)
{
    juce::String text;
    text << "presses heard " << presses.downs << ", releases " << presses.ups << ", clicks " << presses.clicks
         << "; modal components " << juce::ModalComponentManager::getInstance()->getNumModalComponents()
         << "; in front " << (int) juce::Process::isForegroundProcess()
         << "; JUCE has the window at " << topLevel.getScreenBounds().toString();
    if (auto* display = XOpenDisplay (nullptr))
    {
        int x = 0, y = 0;
        ::Window child = 0;
        if (topLevel.getPeer() != nullptr
            && XTranslateCoordinates (display, (::Window) topLevel.getPeer()->getNativeHandle(), DefaultRootWindow (display), 0, 0, &x, &y, &child))
            text << ", the X server at " << x << " " << y;
        XCloseDisplay (display);
    }
    if (auto* under = juce::Desktop::getInstance().findComponentAt (point))
        text << "; at " << point.toString() << " JUCE finds a " << typeid (*under).name() << " named \"" << under->getName() << "\"";
    return text;
}

HelpDropdownMenu* findHelpMenu (juce::Component* within)
{
    if (within == nullptr)
        return nullptr;
    if (auto* menu = dynamic_cast<HelpDropdownMenu*> (within))
        return menu;
    for (auto* child : within->getChildren())
        if (auto* menu = findHelpMenu (child))
            return menu;
    return nullptr;
}
} // namespace

// As a person does it: the editor's window moved and made another size, then the tour opened from
// the help menu's thumbnail and closed again, or cut short by the offline screen, again and again,
// from the play screen and from the library, at the editor's smallest, first and largest sizes;
// then a log-out and a log-in take the page full size and give it back, and last the window
// closes while the tour shows. The page shows in the window whenever it should.
TEST (PageTakeover, TheTourAndTheLogInPageComeAndGoWithTheWindowMovedAndResized)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display (scripts/with-display.sh)";

    auto& service = testing_support::ContentService::shared();
    ASSERT_TRUE (service.isRunning());
    auto processor = signedInProcessor (service, MainContentComponent::playView);

    XTestInput input;
    ASSERT_TRUE (input.isValid());
    {
        EditorOnDesktop editor (*processor, { 40, 40 });
        ASSERT_NE (editor.main, nullptr);
        auto& main = *editor.main;
        auto& page = editor.page();
        auto& presenter = main.getPresenter();
        ASSERT_TRUE (testing_support::pumpUntil ([&] { return page.getHelperProcessId() > 0; }, 20000));
        // The page first lands where the sign-in address leads. Until then a tour would go back
        // to that address, and its answer, reaching the helper after a log-out's clearing, would
        // sign the page in again.
        main.showBrowse();
        ASSERT_TRUE (testing_support::pumpUntil ([&] { return processor->getUIStateManager().getLastUrl().upToFirstOccurrenceOf ("?", false, false)
                                                              == service.url ("/"); }, 20000))
            << processor->getUIStateManager().getLastUrl();

        using Editor = AudioPluginAudioProcessorEditor;
        const juce::Rectangle<int> places[] = { { 330, 200, Editor::minWidth, Editor::minHeight },
                                                { 120, 90, Editor::startWidth, Editor::startHeight },
                                                { 250, 150, Editor::maxWidth, Editor::maxHeight } };
        for (const auto& place : places)
        {
            for (const bool fromLibrary : { false, true })
            {
                SCOPED_TRACE ((fromLibrary ? "library, " : "play screen, ") + place.toString());
                if (fromLibrary)
                    main.showBrowse();
                else
                    main.showPlay();
                ASSERT_TRUE (resizeFromOutside (*editor.editor, place));
                ASSERT_TRUE (testing_support::pumpUntil ([&] { return page.isPageAttached() == fromLibrary; }, 10000));

                for (int round = 0; round < 3; ++round)
                {
                    SCOPED_TRACE (round);
                    PressCount presses;
                    auto& helpButton = main.getTopBar().getHelpButton();
                    helpButton.addMouseListener (&presses, false);
                    helpButton.addListener (&presses);
                    const auto helpPoint = helpButton.getScreenBounds().getCentre();
                    input.click (helpPoint);
                    HelpDropdownMenu* menu = nullptr;
                    const bool opened = testing_support::pumpUntil ([&] { return (menu = findHelpMenu (main.getTopBar().getHelpMenuBox())) != nullptr; }, 20000);
                    helpButton.removeMouseListener (&presses);
                    helpButton.removeListener (&presses);
                    ASSERT_TRUE (opened) << whatTheClickMet (*editor.editor, helpPoint, presses);
                    testing_support::pumpMessages (200);
                    menu = findHelpMenu (main.getTopBar().getHelpMenuBox());
                    ASSERT_NE (menu, nullptr) << "the menu closed by itself: " << whatTheClickMet (*editor.editor, helpPoint, presses);
                    input.click (menu->getThumbnail().getScreenBounds().getCentre());

                    ASSERT_TRUE (testing_support::pumpUntil ([&] { return presenter.getPresentedComponent() == &page; }, 10000));
                    EXPECT_TRUE (testing_support::pumpUntil ([&] { return page.isPageAttached() && pageShowsIn (*editor.editor); }, 10000));
                    EXPECT_EQ (main.getTopBar().getHelpMenuBox(), nullptr);

                    if (round == 1)
                    {
                        // The connection goes while the tour shows: the offline screen takes the
                        // view and the page leaves; back online, the view comes back without it.
                        main.internetCheckFailed();
                        EXPECT_FALSE (presenter.isPresenting());
                        EXPECT_TRUE (testing_support::pumpUntil ([&] { return ! page.isPageAttached() && ! pageShowsIn (*editor.editor); }, 10000));
                        main.internetCheckSucceeded();
                        EXPECT_TRUE (testing_support::pumpUntil ([&] { return page.isPageAttached() == fromLibrary
                                                                              && pageShowsIn (*editor.editor) == fromLibrary; }, 10000));
                        continue;
                    }

                    // Closed with its cross, or with a click beside it.
                    if (fromLibrary)
                        input.click (closeButtonOf (presenter)->getScreenBounds().getCentre());
                    else
                        input.click (presenter.getScreenPosition() + juce::Point<int> (10, 10));
                    ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! presenter.isPresenting(); }, 10000));
                    EXPECT_TRUE (testing_support::pumpUntil ([&] { return page.isPageAttached() == fromLibrary
                                                                          && pageShowsIn (*editor.editor) == fromLibrary; }, 10000));
                }
            }

            // Logged out, the page takes the whole view; logged in again, it goes back. The last
            // tour's dismissal first reloads the page it left.
            ASSERT_TRUE (testing_support::pumpUntil ([&] { return presenter.getNumPendingActions() == 0; }, 10000));
            SessionManager::getInstance().logout();
            ASSERT_TRUE (testing_support::pumpUntil ([&] { return presenter.getPresentedComponent() == &page; }, 10000));
            EXPECT_TRUE (testing_support::pumpUntil ([&] { return page.isPageAttached() && pageShowsIn (*editor.editor); }, 10000));
            ASSERT_TRUE (signInOnPage (page, "Kim"));
            // The first log-in goes on to the tour: that is closed too.
            ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! presenter.isPresenting() || presenter.isCloseable(); }, 10000));
            if (presenter.isPresenting())
            {
                EXPECT_TRUE (testing_support::pumpUntil ([&] { return page.isPageAttached() && pageShowsIn (*editor.editor); }, 10000));
                input.click (presenter.getScreenPosition() + juce::Point<int> (10, 10));
                ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! presenter.isPresenting(); }, 10000));
            }
        }

        // The window closes while the tour shows.
        main.showOnboarding();
        EXPECT_TRUE (testing_support::pumpUntil ([&] { return page.isPageAttached() && pageShowsIn (*editor.editor); }, 10000));
    }
    sessionChangeHeard ([] { SessionManager::getInstance().logout(); });
    processor.reset();
    testing_support::pumpMessages (300);
}

// The window resized from outside, as the window manager does, while the page is presented: the
// tour's page stays centred and the log-in page fills the view at every size, both in the view's
// layout and on the X server, and once given back the page fills the content area exactly.
TEST (PageTakeover, ThePresentedPageFollowsTheWindowResizedAndComesBackToTheContentArea)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display (scripts/with-display.sh)";

    auto& service = testing_support::ContentService::shared();
    ASSERT_TRUE (service.isRunning());
    auto processor = signedInProcessor (service, MainContentComponent::browseView);

    {
        EditorOnDesktop editor (*processor, { 40, 40 });
        ASSERT_NE (editor.main, nullptr);
        auto& main = *editor.main;
        auto& page = editor.page();
        auto& presenter = main.getPresenter();
        auto& window = *editor.editor;

        // The page where the view puts it: in JUCE's layout, then on the X server.
        const auto pageIsAt = [&] (juce::Rectangle<int> inView)
        {
            const auto inWindow = window.getLocalArea (&main, inView);
            const bool laidOut = testing_support::pumpUntil ([&] { return main.getLocalArea (&page, page.getLocalBounds()) == inView; }, 10000);
            EXPECT_EQ (main.getLocalArea (&page, page.getLocalBounds()).toString(), inView.toString()) << "the page in the view";
            const bool placed = testing_support::pumpUntil ([&] { return pagePlaceIn (window) == inWindow; }, 10000);
            EXPECT_EQ (pagePlaceIn (window).value_or (juce::Rectangle<int>()).toString(), inWindow.toString()) << "the page's plug on the X server";
            return laidOut && placed;
        };
        const auto tourPlace = [&]
        {
            const int w = 744, h = 465;
            return juce::Rectangle<int> ((main.getWidth() - w) / 2, (main.getHeight() - h) / 2, w, h);
        };
        const auto contentArea = [&] { return main.getPlayScreen().getBounds(); };

        // Signed in, the page reports its place: the tour goes back there, not to the sign-in link.
        ASSERT_TRUE (testing_support::pumpUntil ([&] { return page.isPageAttached()
                                                              && processor->getUIStateManager().getLastUrl() == service.url ("/"); }, 20000));
        ASSERT_FALSE (presenter.isPresenting());
        ASSERT_TRUE (pageIsAt (contentArea()));

        using Editor = AudioPluginAudioProcessorEditor;
        const juce::Rectangle<int> places[] = { { 100, 80, Editor::maxWidth, Editor::maxHeight },
                                                { 330, 200, Editor::minWidth, Editor::minHeight },
                                                { 120, 90, Editor::startWidth, Editor::startHeight } };

        for (const auto& place : places)
        {
            SCOPED_TRACE (place.toString());

            // The tour, resized while it shows, then closed.
            main.showOnboarding();
            ASSERT_TRUE (testing_support::pumpUntil ([&] { return presenter.getPresentedComponent() == &page; }, 10000));
            ASSERT_TRUE (pageIsAt (tourPlace()));
            ASSERT_TRUE (resizeFromOutside (window, place));
            EXPECT_TRUE (pageIsAt (tourPlace()));
            presenter.dismiss();
            EXPECT_TRUE (pageIsAt (contentArea()));

            // The log-in page over the whole view, resized while it shows, then given back.
            SessionManager::getInstance().logout();
            ASSERT_TRUE (testing_support::pumpUntil ([&] { return presenter.getPresentedComponent() == &page; }, 10000));
            EXPECT_TRUE (pageIsAt (main.getLocalBounds()));
            ASSERT_TRUE (resizeFromOutside (window, place.withSize (place.getWidth() == Editor::startWidth ? Editor::maxWidth : Editor::startWidth,
                                                            place.getHeight() == Editor::startHeight ? Editor::maxHeight : Editor::startHeight)));
            EXPECT_TRUE (pageIsAt (main.getLocalBounds()));
            ASSERT_TRUE (signInOnPage (page, "Kim"));
            ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! presenter.isPresenting() || presenter.isCloseable(); }, 10000));
            presenter.dismiss(); // the first log-in's tour, if it came
            EXPECT_TRUE (pageIsAt (contentArea()));
            ASSERT_TRUE (resizeFromOutside (window, place));
            EXPECT_TRUE (pageIsAt (contentArea()));
        }
    }
    sessionChangeHeard ([] { SessionManager::getInstance().logout(); });
    processor.reset();
    testing_support::pumpMessages (300);
}
