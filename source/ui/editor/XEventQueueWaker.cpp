// JUCE's own X display and its loaded Xlib functions.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/editor/XEventQueueWaker.h"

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

XEventQueueWaker::~XEventQueueWaker()
{
    stopTimer();
    if (auto* display = juceDisplay(); display != nullptr && window != 0)
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xDestroyWindow (display, (::Window) window);
        juce::X11Symbols::getInstance()->xFlush (display);
    }
}

void XEventQueueWaker::timerCallback()
{
    auto* display = juceDisplay();
    if (display == nullptr)
        return;

    auto* x = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;

    // Only what Xlib holds already: no reading, no flushing, no round trip.
    if (x->xEventsQueued (display, QueuedAlready) == 0)
        return;

    if (window == 0)
    {
        window = (unsigned long) x->xCreateWindow (display, x->xDefaultRootWindow (display), 0, 0, 1, 1, 0, CopyFromParent,
                                                   InputOnly, nullptr, 0, nullptr);
        wakeAtom = (unsigned long) x->xInternAtom (display, "_TESSIVANE_WAKE", False);
    }
    if (window == 0)
        return;

    XClientMessageEvent wake {};
    wake.type = ClientMessage;
    wake.window = (::Window) window;
    wake.message_type = (Atom) wakeAtom;
    wake.format = 32;
    x->xSendEvent (display, (::Window) window, False, NoEventMask, reinterpret_cast<XEvent*> (&wake));
    x->xFlush (display);
}
