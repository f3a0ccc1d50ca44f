// The host JUCE's X display and its loaded Xlib functions (before any JUCE header comes in).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "HostXEvents.h"
#include "support/TestEnvironment.h"

namespace juce
{
// The host JUCE's input-only window on its connection, whose events its handler drops.
extern ::Window juce_messageWindowHandle;
} // namespace juce

namespace hosting
{
namespace
{
// An event for JUCE's own message window, whose events its handler drops.
void sendWakeEvent (::Display* display)
{
    XClientMessageEvent wake {};
    wake.type = ClientMessage;
    wake.window = juce::juce_messageWindowHandle;
    wake.message_type = XA_INTEGER;
    wake.format = 32;
    auto* x = juce::X11Symbols::getInstance();
    x->xSendEvent (display, wake.window, False, NoEventMask, reinterpret_cast<XEvent*> (&wake));
    x->xFlush (display);
}
} // namespace

// JUCE reads its connection only when bytes arrive there, and any Xlib call that waits for a
// reply (XSync here, JUCE's own calls too) leaves the events it reads in Xlib's queue: while
// events wait there, an event sent to JUCE's message window wakes the handler, which empties the
// queue. Once it has been empty, every event that arrived before the XSync has been handled.
bool handleXEventsSentSoFar (int timeoutMilliseconds)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr || juce::juce_messageWindowHandle == 0)
        return true;

    auto* x = juce::X11Symbols::getInstance();
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        x->xSync (display, False);
    }
    return testing_support::pumpUntil ([display, x]
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        if (x->xEventsQueued (display, QueuedAlready) == 0)
            return true;
        sendWakeEvent (display);
        return false;
    }, timeoutMilliseconds);
}
} // namespace hosting
