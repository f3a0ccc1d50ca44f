// JUCE's own X display and its loaded Xlib functions.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/editor/XEventQueueWaker.h"

namespace juce
{
// JUCE's own input-only window on its connection, which its event handler reads past.
extern ::Window juce_messageWindowHandle;
} // namespace juce

namespace
{
::Display* juceDisplay()
{
    if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
        return windowSystem->getDisplay();
    return nullptr;
}
} // namespace

XEventQueueWaker::XEventQueueWaker()
{
    startTimer (intervalMs);
}

void XEventQueueWaker::timerCallback()
{
    wakeIfEventsQueued();
}

bool XEventQueueWaker::wakeIfEventsQueued()
{
    auto* display = juceDisplay();
    if (display == nullptr)
        return false;

    auto* x = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;

    // Only what Xlib holds already: no reading, no flushing, no round trip.
    if (x->xEventsQueued (display, QueuedAlready) == 0)
        return false;

    // Sent to a window of this connection's own with no event mask, the event comes back to
    // this connection alone; JUCE's handler drops events for its message window.
    const auto window = juce::juce_messageWindowHandle;
    if (window == 0)
        return false;

    XClientMessageEvent wake {};
    wake.type = ClientMessage;
    wake.window = window;
    wake.message_type = XA_INTEGER;
    wake.format = 32;
    x->xSendEvent (display, window, False, NoEventMask, reinterpret_cast<XEvent*> (&wake));
    x->xFlush (display);
    return true;
}
