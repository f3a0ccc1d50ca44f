#include <gtest/gtest.h>

// JUCE's own X display and its loaded Xlib functions (before any JUCE header comes in; after
// gtest, whose names X's macros would take).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/DesktopWindow.h"
#include "support/TestEnvironment.h"
#include "ui/editor/XEventQueueWaker.h"

#include <X11/extensions/XTest.h>

using testing_support::pumpMessages;
using testing_support::pumpUntil;

// A click that an Xlib round trip outside JUCE's event handler read off the connection (JUCE's
// repaints make such trips) waits in Xlib's queue until more X traffic arrives. The waker gets it
// handled without any.
TEST (XEventQueueWaker, AClickThatXlibReadAheadOfJuceIsHandledWithoutFurtherInput)
{
    juce::TextButton button ("Press");
    button.setSize (120, 40);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    testing_support::DesktopWindow window (button, { 120, 120 });
    ASSERT_TRUE (window.isShowing());

    auto* input = XOpenDisplay (nullptr);
    ASSERT_NE (input, nullptr);
    const auto centre = button.getScreenBounds().getCentre();
    XTestFakeMotionEvent (input, -1, centre.x, centre.y, CurrentTime);
    XFlush (input);
    ASSERT_TRUE (pumpUntil ([&] { return button.isMouseOver(); }, 10000));
    pumpMessages (300);  // the hover repaint and its completion events come and go

    // The server has sent the press and release once it answers; a round trip on JUCE's
    // connection then reads them into Xlib's queue, and the connection has nothing left to read.
    XTestFakeButtonEvent (input, 1, True, CurrentTime);
    XTestFakeButtonEvent (input, 1, False, CurrentTime);
    XSync (input, False);
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xSync (display, False);
        ASSERT_GT (juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready), 0);
    }
    pumpMessages (300);
    EXPECT_EQ (clicks, 0) << "nothing held the click back: this no longer shows the waker's work";

    {
        juce::SharedResourcePointer<XEventQueueWaker> waker;
        EXPECT_TRUE (pumpUntil ([&] { return clicks == 1; }, 2000));
    }
    EXPECT_EQ (clicks, 1);
    XCloseDisplay (input);
}
