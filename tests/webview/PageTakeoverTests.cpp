// The page taken over and given back, again and again: the tour, the log-in page and the view
// switches move the web view from one parent to another, often within one click, while the X
// server still has news for the embedding that was let go of.

#include "StubHelper.h"
#include "processor/AudioPluginAudioProcessor.h"
#include "support/TestEnvironment.h"
#include "webview/WebViewComponent.h"

#include <gtest/gtest.h>

#include <map>

// X last: its macros (None, Status) clash with names above.
#include "XTestInput.h"

namespace
{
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

            // A plug still being hidden is not embedded again: click once the last hide is done.
            tookOver = false;
            for (int attempt = 0; attempt < 20 && ! tookOver; ++attempt)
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
