#include "webview/ForeignWindowErrors.h"

#include <gtest/gtest.h>

// JUCE's X display; X last, as its macros (None) clash with names above.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <X11/Xlib.h>

namespace
{
// Stands in for the handler a host had installed before the plug-in's.
std::vector<std::pair<Display*, unsigned long>> hostSaw;
int hostHandler (Display* display, XErrorEvent* event)
{
    hostSaw.emplace_back (display, event->resourceid);
    return 0;
}

// A window id no client holds: every request about it fails with BadWindow.
constexpr ::Window noWindow = 0x1fffff;

void askAboutNoWindow (Display* display)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, noWindow, &root, &parent, &children, &count) && children != nullptr)
        XFree (children);
    XSync (display, False);
}
} // namespace

// Outside a stand-alone application JUCE installs no X error handler of its own: an error of its
// connection (it asks about windows a window manager has just taken away) would reach the host's
// handler, or Xlib's default one, which ends the host. While a scope lives, JUCE's errors end
// there; another connection's errors still reach the handler that was there before.
TEST (ForeignWindowErrors, ErrorsOfJucesConnectionEndWithUsWhileOthersStillReachTheHost)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display (scripts/with-display.sh)";

    auto* juces = juce::XWindowSystem::getInstance()->getDisplay();
    ASSERT_NE (juces, nullptr);
    auto* other = XOpenDisplay (nullptr);
    ASSERT_NE (other, nullptr);

    hostSaw.clear();
    const auto before = XSetErrorHandler (hostHandler);
    {
        const ForeignWindowErrors::Scope editor;
        {
            const ForeignWindowErrors::Scope dialog; // nested, as a dialog opened from the editor
        }
        askAboutNoWindow (juces);
        EXPECT_TRUE (hostSaw.empty());

        askAboutNoWindow (other);
        ASSERT_EQ (hostSaw.size(), 1u);
        EXPECT_EQ (hostSaw[0], std::make_pair (other, (unsigned long) noWindow));
    }

    // Once nothing is watched, the host's handler is back in place for JUCE's errors too.
    askAboutNoWindow (juces);
    EXPECT_EQ (hostSaw.size(), 2u);
    EXPECT_EQ (XSetErrorHandler (before), &hostHandler);
    XCloseDisplay (other);
}
