#pragma once

#include <juce_graphics/juce_graphics.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// Presses keys and buttons as a user does, through the X server, from a connection of its own:
// JUCE receives them as it receives a person's input, from its own event loop.
struct XTestInput
{
    XTestInput() : display (XOpenDisplay (nullptr)) {}
    ~XTestInput()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool isValid() const { return display != nullptr; }

    void click (juce::Point<int> atScreenPosition)
    {
        XTestFakeMotionEvent (display, -1, atScreenPosition.x, atScreenPosition.y, CurrentTime);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XFlush (display);
    }

    void key (KeySym symbol, bool control = false)
    {
        const auto ctrl = XKeysymToKeycode (display, XK_Control_L);
        if (control)
            XTestFakeKeyEvent (display, ctrl, True, CurrentTime);
        XTestFakeKeyEvent (display, XKeysymToKeycode (display, symbol), True, CurrentTime);
        XTestFakeKeyEvent (display, XKeysymToKeycode (display, symbol), False, CurrentTime);
        if (control)
            XTestFakeKeyEvent (display, ctrl, False, CurrentTime);
        XFlush (display);
    }

    Display* display;

    XTestInput (const XTestInput&) = delete;
    XTestInput& operator= (const XTestInput&) = delete;
};
