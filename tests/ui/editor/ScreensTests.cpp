/*
 * Drives the editor's full-screen pages and overlays through mouse clicks on desktop windows and
 * through the message loop. Several components post their actions instead of running them inside
 * the click, so the tests check that calls arrive only after pumping, once per click, never after
 * a drag, and are dropped when the component or section is gone first. OpenedUrls swaps
 * BrowserOpener's starter for a recorder so opened addresses can be compared without launching
 * anything. FullScreenPresenter tests pin placement arithmetic and the ordering of its delayed
 * dismissal queue; FadeArtworkBackgroundRenderer tests read pixels back through the local render
 * helper and step the fade with an injected clock.
 */
#include "MouseDriver.h"

#include "support/TestEnvironment.h"
#include "ui/editor/BannerComponent.h"
#include "ui/editor/BrowserOpener.h"
#include "ui/editor/EmptyStateComponent.h"
#include "ui/editor/FadeArtworkBackgroundRenderer.h"
#include "ui/editor/FullScreenPresenter.h"
#include "ui/editor/OfflineScreenComponent.h"
#include "ui/editor/UpdateScreenComponent.h"

#include <gtest/gtest.h>

using editor_testing::click;
using editor_testing::OnDesktop;
using testing_support::pumpMessages;
using testing_support::pumpUntil;

namespace
{
// Reports only whether the component itself takes clicks; the children flag is read and ignored.
bool interceptsClicks (const juce::Component& c)
{
    bool self = false, children = false;
    c.getInterceptsMouseClicks (self, children);
    return self;
}

struct RetryCounter : OfflineScreenComponent::Listener
{
    void retryRequested() override { ++calls; }
    int calls = 0;
};

// While alive, BrowserOpener's messages are off and every launch goes to the recorder instead of a
// process.
struct OpenedUrls
{
    OpenedUrls()
    {
        BrowserOpener::setMessagesEnabledForTesting (false);
        BrowserOpener::setStarterForTesting ([this] (const std::vector<std::string>& argv)
        {
            // Records the last argument as the opened address; an empty argument list records an
            // empty string. Returning true reports the launch as started.
            urls.add (argv.empty() ? juce::String() : juce::String (argv.back()));
            return true;
        });
    }
    // Clears the test starter and turns messages back on, undoing the constructor in reverse
    // order.
    ~OpenedUrls()
    {
        BrowserOpener::setStarterForTesting (nullptr);
        BrowserOpener::setMessagesEnabledForTesting (true);
    }
    juce::StringArray urls;
};
} // namespace

TEST (EmptyStateComponent, LinesAndClickRules)
{
    EmptyStateComponent empty;
    // At 311x115 the view leaves 55 rows below the link, which the 'below the link' case clicks
    // into.
    OnDesktop onDesktop (empty, { 100, 100, 311, 115 });
    EXPECT_EQ (empty.getTitle().getText(), "It's a little quiet in here...");
    EXPECT_EQ (empty.getLink().getText(), "Find a set that suits your mood");
    // Title and link each take 30 rows from the top, the link directly under the title.
    EXPECT_EQ (empty.getTitle().getBounds(), juce::Rectangle<int> (0, 0, 311, 30));
    EXPECT_EQ (empty.getLink().getBounds(), juce::Rectangle<int> (0, 30, 311, 30));

    // No action set: a click does nothing (and does not crash).
    click (empty, { 150, 45 });

    int clicks = 0;
    empty.onClick = [&] { ++clicks; };
    // Each case clicks at a point, optionally dragging by an offset: a 40-pixel drag cancels the
    // action, the title never triggers it, and the link and everything below it do.
    struct Case { const char* what; juce::Point<int> at; juce::Point<int> drag; int expected; };
    for (const auto& c : { Case { "link", { 150, 45 }, {}, 1 },
                           Case { "link, dragged", { 150, 45 }, { 40, 0 }, 0 },
                           Case { "title", { 150, 15 }, {}, 0 },
                           Case { "below the link", { 150, 90 }, {}, 1 } })
    {
        clicks = 0;
        click (empty, c.at, c.drag);
        EXPECT_EQ (clicks, c.expected) << c.what;
    }

    // At 40 high the title keeps its 30 rows and the link gets the remaining 10.
    empty.setSize (311, 40);
    EXPECT_EQ (empty.getTitle().getHeight(), 30);
    EXPECT_EQ (empty.getLink().getHeight(), 10);
}

TEST (EmptySpaceComponent, LetsClicksThrough)
{
    juce::Component parent;
    EmptySpaceComponent space;
    int presses = 0;
    // With false passed to addMouseListener, the counter sees only presses on the parent itself,
    // so a count of 1 means the full-size child let the click through.
    struct Counter : juce::MouseListener { int& n; explicit Counter (int& c) : n (c) {} void mouseDown (const juce::MouseEvent&) override { ++n; } } counter (presses);
    parent.addMouseListener (&counter, false);
    parent.addAndMakeVisible (space);
    OnDesktop onDesktop (parent, { 100, 100, 200, 200 });
    space.setBounds (0, 0, 200, 200);
    click (parent, { 50, 50 });
    EXPECT_EQ (presses, 1);
}

TEST (OfflineScreenComponent, LayoutFollowsItsFigures)
{
    OfflineScreenComponent screen;
    EXPECT_EQ (screen.getTitle().getText(), "Oops! Looks like you're offline");
    EXPECT_EQ (screen.getMessage().getText(), "Please check your internet connection and try again.");
    EXPECT_EQ (screen.getReloadButton().getButtonText(), "Reload");

    // At 945x640 the 30-pixel side insets leave an 885-wide column; title, message and button
    // stack at 294, 335 and 379, and the button is a quarter of the column, 885 / 4 = 221.
    screen.setSize (945, 640);
    EXPECT_EQ (screen.getTitle().getBounds(), juce::Rectangle<int> (30, 294, 885, 26));
    EXPECT_EQ (screen.getMessage().getBounds(), juce::Rectangle<int> (30, 335, 885, 14));
    EXPECT_EQ (screen.getReloadButton().getY(), 379);
    EXPECT_EQ (screen.getReloadButton().getHeight(), 48);
    EXPECT_EQ (screen.getReloadButton().getWidth(), 885 / 4);
    // The icon keeps its drawn size; with room, its bottom sits 30 above the title (at 264 for
    // a drawing 79 high).
    const int iconHeight = juce::roundToInt (screen.getIcon()->getDrawableBounds().getHeight());
    // The drawable's bounds mapped through the component's transform give where the icon actually
    // lands on the screen component.
    auto icon = screen.getIcon()->getDrawableBounds().transformedBy (screen.getIcon()->getTransform());
    EXPECT_NEAR (icon.getBottom(), 264.0f - (79 - iconHeight), 1.0f);
    // Centred in the column: 30 + 885 / 2 = 472.
    EXPECT_NEAR (icon.getCentreX(), 30 + 885 / 2, 1.0f);

    // At only 60 high the title shrinks to nothing at y 30, the message vanishes, and the button
    // keeps its 48 rows at y 6, centring it on 30 (6 + 24).
    screen.setSize (945, 60);
    EXPECT_EQ (screen.getTitle().getBounds(), juce::Rectangle<int> (30, 30, 885, 0));
    EXPECT_EQ (screen.getMessage().getHeight(), 0);
    EXPECT_EQ (screen.getReloadButton().getBounds().getY(), 6);
    EXPECT_EQ (screen.getReloadButton().getHeight(), 48);
    icon = screen.getIcon()->getDrawableBounds().transformedBy (screen.getIcon()->getTransform());
    EXPECT_NEAR (icon.getCentreY(), 30.0f, 1.0f); // centred on y 30
}

TEST (OfflineScreenComponent, ReloadTellsEachListenerOncePerClickAfterTheClick)
{
    // Held by unique_ptr so the screen can be destroyed while a posted call is still pending.
    auto screen = std::make_unique<OfflineScreenComponent>();
    RetryCounter first, second;
    screen->addListener (&first);
    // Adding first twice must not double its calls: each click still counts once for it.
    screen->addListener (&first);
    screen->addListener (&second);
    {
        OnDesktop onDesktop (*screen, { 100, 100, 945, 640 });
        auto& reload = screen->getReloadButton();
        click (reload, reload.getLocalBounds().getCentre());
        EXPECT_EQ (first.calls, 0); // posted past the click
        ASSERT_TRUE (pumpUntil ([&] { return first.calls == 1 && second.calls == 1; }));
        click (reload, reload.getLocalBounds().getCentre());
        ASSERT_TRUE (pumpUntil ([&] { return first.calls == 2 && second.calls == 2; }));
        pumpMessages (30); // for a call that should not come
        EXPECT_EQ (first.calls, 2);
        EXPECT_EQ (second.calls, 2);

        // Closed between the click and its posted call: the call finds no screen and does nothing.
        click (reload, reload.getLocalBounds().getCentre());
    }
    // The third click's call is still queued when the screen goes; after pumping, first.calls
    // stays at 2.
    screen.reset();
    pumpMessages (50);
    EXPECT_EQ (first.calls, 2);
}

TEST (UpdateScreenComponent, LayoutWithAndWithoutReleaseNotes)
{
    VersionUpdater::VersionInfo info;
    info.url = "https://example.test/download";
    info.releaseNotesUrl = "https://example.test/notes";
    UpdateScreenComponent screen (info);
    screen.setSize (945, 640);
    EXPECT_EQ (screen.getTitle().getText(), "New update available");
    // Side insets and title row match the offline screen; picture, message and button are centred
    // in the 945 width, e.g. (945 - 247) / 2 = 349 for the picture.
    EXPECT_EQ (screen.getTitle().getBounds(), juce::Rectangle<int> (30, 294, 885, 26));
    EXPECT_EQ (screen.getPicture().getBounds(), juce::Rectangle<int> (349, 67, 247, 212));
    EXPECT_EQ (screen.getMessage().getBounds(), juce::Rectangle<int> (325, 335, 295, 56));
    EXPECT_EQ (screen.getUpdateButton().getBounds(), juce::Rectangle<int> (362, 421, 221, 48));
    ASSERT_TRUE (screen.isReleaseNotesLinkShown());
    EXPECT_EQ (screen.getReleaseNotesLink().getBounds(), juce::Rectangle<int> (30, 499, 885, 19));
    EXPECT_TRUE (screen.getReleaseNotesLink().getURL().isEmpty()); // clicks go through the opener
    // The message label does not take clicks itself.
    EXPECT_FALSE (interceptsClicks (screen.getMessage()));

    // An empty address and each non-web scheme leave the release-notes link hidden.
    for (const auto* notes : { "", "file:///etc/passwd", "javascript:alert(1)" })
    {
        info.releaseNotesUrl = notes;
        UpdateScreenComponent without (info);
        without.setSize (945, 640);
        EXPECT_FALSE (without.isReleaseNotesLinkShown()) << notes;
        EXPECT_FALSE (without.getReleaseNotesLink().isVisible()) << notes;
    }
}

TEST (UpdateScreenComponent, LinksReachTheBrowserOpenerOncePerClickAndOnlyForWebAddresses)
{
    OpenedUrls opened;
    VersionUpdater::VersionInfo info;
    info.url = "https://example.test/download";
    info.releaseNotesUrl = "http://example.test/notes";
    UpdateScreenComponent screen (info);
    OnDesktop onDesktop (screen, { 50, 50, 945, 640 });
    auto& update = screen.getUpdateButton();
    // Two clicks record the download address twice: repeated clicks are not merged.
    click (update, update.getLocalBounds().getCentre());
    click (update, update.getLocalBounds().getCentre());
    auto& link = screen.getReleaseNotesLink();
    click (link, link.getLocalBounds().getCentre());
    // Compared straight after the clicks with no pumping, so these links reach the opener during
    // the click itself.
    EXPECT_EQ (opened.urls, juce::StringArray ({ "https://example.test/download", "https://example.test/download", "http://example.test/notes" }));

    // A file address for the download is refused: the click records nothing and the count stays at
    // 3.
    info.url = "file:///bin/sh";
    UpdateScreenComponent refused (info);
    OnDesktop onDesktop2 (refused, { 50, 50, 945, 640 });
    click (refused.getUpdateButton(), refused.getUpdateButton().getLocalBounds().getCentre());
    EXPECT_EQ (opened.urls.size(), 3);
}

TEST (FullScreenPresenter, PlacesTheComponentAndTheCross)
{
    // Second case worked: (945 - 744) / 2 = 100 and (770 - 465) / 2 = 152, with the cross 20 right
    // of the page (844 + 20 = 864) and 45 above it (152 - 45 = 107). In the 800x520 view the page
    // sits at 28, 27 and no cross is shown, where those offsets would put it at y -18; a width
    // larger than the view or a negative height fills the view with no cross.
    struct Case { int viewW, viewH; bool closeable; int w, h; juce::Rectangle<int> placed; juce::Rectangle<int> cross; };
    for (const auto& c : { Case { 945, 770, false, -1, -1, { 0, 0, 945, 770 }, {} },
                           Case { 945, 770, true, 744, 465, { 100, 152, 744, 465 }, { 864, 107, 30, 30 } },
                           Case { 864, 704, true, 744, 465, { 60, 119, 744, 465 }, { 824, 74, 30, 30 } },
                           Case { 800, 520, true, 744, 465, { 28, 27, 744, 465 }, {} },
                           Case { 945, 770, true, 2000, -5, { 0, 0, 945, 770 }, {} } })
    {
        juce::Component view, page;
        FullScreenPresenter presenter;
        view.setSize (c.viewW, c.viewH);
        view.addAndMakeVisible (presenter);
        presenter.setBounds (view.getLocalBounds());
        presenter.present (&page, c.closeable, c.w, c.h);
        EXPECT_EQ (page.getBounds(), c.placed) << c.w << " in " << c.viewW;
        // Visible and enabled both follow whether a cross is expected.
        EXPECT_EQ (presenter.getCloseButton().isVisible(), ! c.cross.isEmpty());
        EXPECT_EQ (presenter.getCloseButton().isEnabled(), ! c.cross.isEmpty());
        if (! c.cross.isEmpty())
            EXPECT_EQ (presenter.getCloseButton().getBounds(), c.cross);
        // Each case ends its presentation before its components go out of scope.
        presenter.dismiss();
    }
}

TEST (FullScreenPresenter, GivesTheComponentBackAndRunsTheActionOnceLater)
{
    juce::Component view, page, sibling;
    FullScreenPresenter presenter;
    // Added hidden, so the test can check it is hidden again after being given back.
    view.addChildComponent (page);
    view.addAndMakeVisible (sibling);
    view.addAndMakeVisible (presenter);
    OnDesktop onDesktop (view, { 100, 100, 945, 770 });
    presenter.setBounds (view.getLocalBounds());
    // Original bounds, which the page must get back on dismissal.
    page.setBounds (0, 78, 945, 692);
    // Idle, the presenter lets clicks through to what lies beneath it.
    EXPECT_FALSE (interceptsClicks (presenter));

    int dismissed = 0;
    double ranAt = 0.0;
    presenter.present (&page, true, 744, 465, [&] { ++dismissed; ranAt = juce::Time::getMillisecondCounterHiRes(); });
    EXPECT_EQ (presenter.getPresentedComponent(), &page);
    EXPECT_TRUE (page.isVisible());
    EXPECT_TRUE (interceptsClicks (presenter));

    // A click on the page itself does not dismiss; a click on the backdrop does.
    click (page, { 10, 10 });
    EXPECT_NE (presenter.getPresentedComponent(), nullptr);
    click (presenter, { 20, 20 }, { 30, 0 }); // dragged: nothing
    EXPECT_NE (presenter.getPresentedComponent(), nullptr);
    // Taken before the dismissing click, so the delay measured below can only be longer than the
    // real one.
    const auto clickedAt = juce::Time::getMillisecondCounterHiRes();
    click (presenter, { 20, 20 });
    // The page is handed back at once: same parent, its old bounds, hidden again, and last in the
    // child order, i.e. frontmost.
    EXPECT_EQ (presenter.getPresentedComponent(), nullptr);
    EXPECT_EQ (page.getParentComponent(), &view);
    EXPECT_EQ (page.getBounds(), juce::Rectangle<int> (0, 78, 945, 692));
    EXPECT_FALSE (page.isVisible());
    EXPECT_EQ (view.getIndexOfChildComponent (&page), view.getNumChildComponents() - 1);
    EXPECT_FALSE (interceptsClicks (presenter));

    presenter.dismiss(); // nothing in progress: no second action
    // The action waits for the presenter's timer, so it only runs once messages are pumped.
    ASSERT_TRUE (pumpUntil ([&] { return dismissed == 1; }, 20000));
    // A lower bound holds however loaded the machine is. JUCE's timer thread counts a new timer
    // from its last tick, which may be up to 100 ms before the timer was started.
    constexpr double timerThreadTickMs = 100.0;
    // With the delay called D, the action must run no sooner than D - 102 ms after the click; 2 ms
    // more absorb timing jitter.
    EXPECT_GE (ranAt - clickedAt, FullScreenPresenter::dismissDelayMs - timerThreadTickMs - 2.0);
    EXPECT_EQ (presenter.getNumPendingActions(), 0); // nothing left to run a second time

    // Escape without modifiers ends a closeable presentation; with shift, or not closeable, it does nothing.
    presenter.present (&page, true, 744, 465);
    // Returning false means the key press was not consumed and the presentation stays.
    EXPECT_FALSE (presenter.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (presenter.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (presenter.getPresentedComponent(), nullptr);
    // Not closeable: Escape is not consumed, and a backdrop click at 5,5 leaves the page in place.
    presenter.present (&page, false, -1, -1);
    EXPECT_FALSE (presenter.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    click (presenter, { 5, 5 });
    EXPECT_EQ (presenter.getPresentedComponent(), &page);
    presenter.dismiss();

    // The cross dismisses.
    presenter.present (&page, true, 744, 465);
    // 15,15 is the middle of the cross's 30x30 bounds.
    click (presenter.getCloseButton(), { 15, 15 });
    EXPECT_EQ (presenter.getPresentedComponent(), nullptr);
}

TEST (FullScreenPresenter, ActionNeverRunsOnceThePresenterIsGone)
{
    juce::Component view, page;
    int dismissed = 0;
    // The actions' captures show whether anything of them is still queued somewhere.
    auto token = std::make_shared<int> (0);
    {
        FullScreenPresenter presenter;
        view.setSize (945, 770);
        view.addChildComponent (page);
        view.addAndMakeVisible (presenter);
        presenter.setBounds (view.getLocalBounds());
        // Each action captures token by value, so every stored copy raises its use count.
        presenter.present (&page, true, 744, 465, [&, token] { ++dismissed; });
        presenter.dismiss();
        // Presenting again while the first dismissal is pending; only that dismissal's action is
        // queued so far.
        presenter.present (&page, false, -1, -1, [&, token] { ++dismissed; });
        EXPECT_EQ (presenter.getNumPendingActions(), 1);
    } // destroyed mid-dismissal and while presenting: the page comes back, nothing stays queued
    EXPECT_EQ (page.getParentComponent(), &view);
    // A count of 1 shows the destructor released every copy of both actions without running them.
    EXPECT_EQ (token.use_count(), 1); // no copy of either action is left to run
    EXPECT_EQ (dismissed, 0);
}

TEST (FullScreenPresenter, OverlappingDismissalsEachRunTheirActionOnceInOrder)
{
    juce::Component view, page;
    FullScreenPresenter presenter;
    view.setSize (945, 770);
    view.addChildComponent (page);
    view.addAndMakeVisible (presenter);
    presenter.setBounds (view.getLocalBounds());

    std::vector<int> ran;
    presenter.present (&page, true, 744, 465, [&] { ran.push_back (1); });
    presenter.dismiss();
    // Presenting again within the delay ends nothing new; presenting while presenting ends the
    // presentation in progress with its own action.
    presenter.present (&page, true, 744, 465, [&] { ran.push_back (2); });
    presenter.present (&page, false, -1, -1, [&] { ran.push_back (3); });
    presenter.dismiss();
    // Three queued: the first dismissal, the second presentation ended by the third present, and
    // the third ended by dismiss; they must run in that order.
    EXPECT_EQ (presenter.getNumPendingActions(), 3);
    EXPECT_TRUE (ran.empty());

    ASSERT_TRUE (pumpUntil ([&] { return ran.size() == 3; }, 20000));
    EXPECT_EQ (ran, (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ (presenter.getNumPendingActions(), 0);
}

TEST (FullScreenPresenter, AnActionMayDeleteThePresenterOrDismissAgain)
{
    juce::Component view, page;
    auto presenter = std::make_unique<FullScreenPresenter>();
    view.setSize (945, 770);
    view.addChildComponent (page);
    view.addAndMakeVisible (*presenter);
    presenter->setBounds (view.getLocalBounds());

    // The first action presents and dismisses again; the second deletes the presenter, so the
    // third, queued behind it, never runs.
    std::vector<int> ran;
    // The first action re-presents and dismisses, queueing action 4 behind 2 and 3.
    presenter->present (&page, true, 744, 465, [&]
    {
        ran.push_back (1);
        presenter->present (&page, true, 744, 465, [&] { ran.push_back (4); });
        presenter->dismiss();
    });
    // The second action destroys the presenter from inside its own queue.
    presenter->present (&page, true, 744, 465, [&] { ran.push_back (2); presenter.reset(); });
    presenter->present (&page, true, 744, 465, [&] { ran.push_back (3); });
    presenter->dismiss();

    // Waits for action 2 to have deleted the presenter.
    ASSERT_TRUE (pumpUntil ([&] { return presenter == nullptr; }, 20000));
    EXPECT_EQ (ran, (std::vector<int> { 1, 2 })); // the queue went with the presenter
    EXPECT_EQ (page.getParentComponent(), &view);
}

TEST (BannerComponent, SectionsCrossAndParentLayout)
{
    // Counts the parent's resized calls, which show and hide trigger.
    struct Parent : juce::Component { int layouts = 0; void resized() override { ++layouts; } } parent;
    BannerComponent banner;
    parent.setSize (945, 770);
    parent.addChildComponent (banner);
    banner.addSection ("Early", juce::Font (14.0f), {});
    banner.resized(); // no room yet: must not shrink the section for good
    banner.clearSections();
    banner.setBounds (0, 0, 945, 48);
    EXPECT_FALSE (banner.isVisible());
    // The cross sits 29 in from the right edge and 19 down, 10x10: 945 - 29 = 916.
    EXPECT_EQ (banner.getCloseButton().getBounds(), juce::Rectangle<int> (945 - 29, 19, 10, 10));

    const juce::Font font (14.0f);
    banner.addSection ("Get the latest ", font, {});
    banner.addSection ("Update", font, [] {});
    ASSERT_EQ (banner.getNumSections(), 2);
    // A layout at zero size, followed by a full one, must leave section widths at their text
    // widths.
    banner.setBounds (0, 0, 0, 0);
    banner.resized();
    banner.setBounds (0, 0, 945, 48);
    // The width is the text width plus half a pixel, rounded, e.g. 40.3 becomes 41.
    EXPECT_EQ (banner.getSection (1)->getWidth(), juce::roundToInt (font.getStringWidthFloat ("Update") + 0.5f));

    const int before = parent.layouts;
    banner.show();
    EXPECT_TRUE (banner.isVisible());
    EXPECT_EQ (parent.layouts, before + 1);
    // One centred line: the sections touch and are centred in the strip between the insets.
    const auto a = banner.getSection (0)->getBounds(), b = banner.getSection (1)->getBounds();
    EXPECT_EQ (a.getRight(), b.getX());
    // The pair's midpoint is the centre of the strip between the 29-pixel insets: 29 + 887 / 2 =
    // 472.5.
    EXPECT_NEAR ((a.getX() + b.getRight()) / 2.0, 29 + (945 - 58) / 2.0, 1.0);
    // Centred vertically in the 48-row banner.
    EXPECT_EQ (a.getCentreY(), 24);

    // Dismiss hides without relayouting the parent; a later show and hide each add one, giving
    // before + 3.
    banner.dismiss();
    EXPECT_FALSE (banner.isVisible());
    EXPECT_EQ (parent.layouts, before + 1);
    banner.show();
    banner.hide();
    EXPECT_EQ (parent.layouts, before + 3);
    banner.clearSections();
    EXPECT_EQ (banner.getNumSections(), 0);
}

TEST (BannerComponent, SectionActionRunsAfterTheClickUnlessDraggedOrGone)
{
    juce::Component parent;
    BannerComponent banner;
    parent.addChildComponent (banner);
    OnDesktop onDesktop (parent, { 100, 100, 945, 100 });
    banner.setBounds (0, 0, 945, 48);

    int runs = 0;
    const juce::Font font (14.0f);
    auto fill = [&]
    {
        banner.clearSections();
        banner.addSection ("Text ", font, {});
        // The action refills the banner while it runs, deleting its own section.
        banner.addSection ("Update", font, [&] { ++runs; banner.clearSections(); banner.addSection ("Again", font, [&] { ++runs; }); });
        banner.show();
    };
    fill();
    auto* update = banner.getSection (1);
    // Dragged 30 pixels: even after pumping, the action does not run.
    click (*update, update->getLocalBounds().getCentre(), { 30, 0 });
    pumpMessages (30);
    EXPECT_EQ (runs, 0);

    click (*update, update->getLocalBounds().getCentre());
    EXPECT_EQ (runs, 0); // past the click
    ASSERT_TRUE (pumpUntil ([&] { return runs == 1; }));
    // The action replaced both sections with the single 'Again' section.
    EXPECT_EQ (banner.getNumSections(), 1);

    // Cleared between the click and its posted call: dropped.
    fill();
    update = banner.getSection (1);
    click (*update, update->getLocalBounds().getCentre());
    // Cleared before any pumping, so the posted call finds its section gone.
    banner.clearSections();
    pumpMessages (50);
    EXPECT_EQ (runs, 1);

    // The cross hides the banner.
    banner.show();
    click (banner.getCloseButton(), { 5, 5 });
    EXPECT_FALSE (banner.isVisible());
}

namespace
{
// An opaque block of one colour, 40x40 unless a size is given.
juce::Image solid (juce::Colour colour, int w = 40, int h = 40)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), colour);
    return image;
}

// Paints the renderer alone, ignoring its alpha level, into a transparent image of its size.
juce::Image render (FadeArtworkBackgroundRenderer& renderer)
{
    juce::Image out (juce::Image::ARGB, renderer.getWidth(), renderer.getHeight(), true);
    juce::Graphics g (out);
    renderer.paintEntireComponent (g, true);
    return out;
}
} // namespace

TEST (FadeArtworkBackgroundRenderer, FillsFlatOrWithAVerticalGradient)
{
    juce::Component owner;
    FadeArtworkBackgroundRenderer renderer;
    juce::Component child;
    owner.addAndMakeVisible (child);
    owner.setBounds (0, 0, 100, 200);
    // Before attaching, the renderer may have no size, so either an empty image or a transparent
    // pixel passes.
    EXPECT_TRUE (render (renderer).getBounds().isEmpty() || render (renderer).getPixelAt (0, 0).getAlpha() == 0);

    renderer.attachTo (owner);
    // Index 0 puts the renderer behind the owner's other children, such as child.
    EXPECT_EQ (owner.getIndexOfChildComponent (&renderer), 0);
    renderer.updateBounds();
    EXPECT_EQ (renderer.getBounds(), owner.getBounds());

    // Equal top and bottom colours give a flat fill, not a gradient.
    renderer.setColours (juce::Colour (0xFF102030), juce::Colour (0xFF102030));
    EXPECT_FALSE (renderer.hasGradient());
    auto image = render (renderer);
    EXPECT_EQ (image.getPixelAt (50, 0), juce::Colour (0xFF102030));
    EXPECT_EQ (image.getPixelAt (50, 199), juce::Colour (0xFF102030));

    renderer.setColours (juce::Colour (0xFF000000), juce::Colour (0xFFFFFFFF));
    EXPECT_TRUE (renderer.hasGradient());
    image = render (renderer);
    // Rows 1 and 198 are sampled instead of the outermost rows, which sit right on the gradient's
    // ends.
    EXPECT_LT (image.getPixelAt (50, 1).getBrightness(), 0.05f);
    EXPECT_GT (image.getPixelAt (50, 198).getBrightness(), 0.95f);
    EXPECT_EQ (image.getPixelAt (0, 100), image.getPixelAt (99, 100)); // vertical only

    // A single colour replaces the gradient.
    renderer.setColour (juce::Colour (0xFF0000FF));
    EXPECT_FALSE (renderer.hasGradient());

    // A wide picture fills the width, centred vertically; above and below the fill shows.
    renderer.setImage (0, solid (juce::Colour (0xFFFF0000), 100, 50));
    image = render (renderer);
    EXPECT_EQ (image.getPixelAt (50, 100), juce::Colour (0xFFFF0000));
    EXPECT_EQ (image.getPixelAt (50, 10), juce::Colour (0xFF0000FF));
}

// A strip across the owner's top (the update banner) pushes the picture down with the rest of
// the view, at the same size; the fill reaches under the strip, so nothing is left unpainted if
// the strip goes without a new layout.
TEST (FadeArtworkBackgroundRenderer, AStripAcrossTheTopPushesThePictureDownAtItsSize)
{
    juce::Component owner;
    owner.setBounds (0, 0, 100, 100);
    FadeArtworkBackgroundRenderer renderer;
    renderer.attachTo (owner);
    renderer.setColour (juce::Colour (0xFF0000FF));
    juce::Image picture (juce::Image::ARGB, 100, 100, true);
    picture.clear ({ 0, 0, 100, 20 }, juce::Colour (0xFFFF0000)); // a top band
    picture.clear ({ 0, 20, 100, 80 }, juce::Colour (0xFF00FF00));
    renderer.setArtwork (picture, false);

    for (const int strip : { 0, 30 })
    {
        SCOPED_TRACE (strip);
        renderer.setCoveredTop (strip);
        renderer.updateBounds();
        EXPECT_EQ (renderer.getBounds(), owner.getBounds());
        // Only the paint area moves down by the strip; the renderer's own bounds stay the owner's.
        EXPECT_EQ (renderer.getPaintArea(), owner.getBounds().translated (0, strip));
        const auto image = render (renderer);
        // The red band covers rows strip to strip + 20 of the render.
        EXPECT_EQ (image.getPixelAt (50, strip + 10), juce::Colour (0xFFFF0000)); // the band moved with the view
        EXPECT_EQ (image.getPixelAt (50, strip + 30), juce::Colour (0xFF00FF00));
        if (strip > 0)
            EXPECT_EQ (image.getPixelAt (50, strip / 2), juce::Colour (0xFF0000FF)); // the fill under the strip
    }
}

TEST (FadeArtworkBackgroundRenderer, ArtworkFadesInOver300Milliseconds)
{
    juce::Component owner;
    owner.setBounds (0, 0, 40, 40);
    FadeArtworkBackgroundRenderer renderer;
    renderer.attachTo (owner);
    renderer.updateBounds();
    // A fake clock the test advances by hand.
    juce::int64 now = 1000000;
    renderer.setClockForTesting ([&] { return now; });
    renderer.setColour (juce::Colour (0xFF000000));

    const auto white = solid (juce::Colour (0xFFFFFFFF));
    // White artwork over the black fill starts fully faded out, so the first render is still
    // black.
    renderer.setArtwork (white, true);
    EXPECT_TRUE (renderer.isFadeTimerRunning());
    EXPECT_EQ (render (renderer).getPixelAt (20, 20), juce::Colour (0xFF000000));

    // 150 of 300 ms gives progress 0.5, and half-white over black renders near brightness 0.5.
    now += 150;
    renderer.advanceFadeForTesting();
    EXPECT_NEAR (renderer.getFadeProgress(), 0.5f, 0.01f);
    EXPECT_NEAR (render (renderer).getPixelAt (20, 20).getBrightness(), 0.5f, 0.05f);

    // The remaining 150 ms complete the fade, and the timer stops.
    now += 150;
    renderer.advanceFadeForTesting();
    EXPECT_FLOAT_EQ (renderer.getFadeProgress(), 1.0f);
    EXPECT_FALSE (renderer.isFading());
    EXPECT_FALSE (renderer.isFadeTimerRunning());
    EXPECT_EQ (render (renderer).getPixelAt (20, 20), juce::Colour (0xFFFFFFFF));

    // Without fade while fading: full at once, timer stopped. Null: gone, fill stays.
    renderer.setArtwork (white, true);
    renderer.setArtwork (solid (juce::Colour (0xFF00FF00)), false);
    EXPECT_FALSE (renderer.isFadeTimerRunning());
    EXPECT_EQ (render (renderer).getPixelAt (20, 20), juce::Colour (0xFF00FF00));
    renderer.setArtwork (white, true);
    // An empty image removes the artwork, and the black fill shows again.
    renderer.setArtwork ({}, false);
    EXPECT_FALSE (renderer.isFadeTimerRunning());
    EXPECT_FALSE (renderer.getArtwork().isValid());
    EXPECT_EQ (render (renderer).getPixelAt (20, 20), juce::Colour (0xFF000000));

    // With the real clock the timer ends the fade by itself.
    renderer.setClockForTesting (nullptr);
    renderer.setArtwork (white, true);
    // Completion is reached through the timer's own ticks, without advanceFadeForTesting.
    ASSERT_TRUE (pumpUntil ([&] { return ! renderer.isFadeTimerRunning(); }));
    EXPECT_FLOAT_EQ (renderer.getFadeProgress(), 1.0f);
}
