#pragma once

// Direct requests about the page helper's plug window on JUCE's own X connection, where
// juce::XEmbedComponent's bookkeeping falls short: it maps the plug only while handling the plug's
// property change, and an event that one of JUCE's own round trips has already read off the
// connection waits unhandled until other X traffic arrives, leaving a shown page unmapped.
class EmbeddedWindow
{
public:
    // Message thread. Maps the window unless it is mapped already; false when there is no X
    // display or no such window.
    static bool ensureMapped (unsigned long window);

    // Message thread. Whether the X server still has the window (false without an X display).
    static bool exists (unsigned long window);

    // Message thread. Unmaps the window (before its embedding lets it go to the root window,
    // where a window that is still mapped would show as a top-level window of its own).
    static void unmap (unsigned long window);

    // Message thread. The window's parent on the X server; 0 when there is no X display, no such
    // window, or the parent is the root window.
    static unsigned long parentOf (unsigned long window);

    // Message thread. This connection hears nothing more of the window: it selects none of its
    // events and drops those already read for it.
    static void silence (unsigned long window);
};
