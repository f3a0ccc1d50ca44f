// The host JUCE's X display and its loaded Xlib functions (before any JUCE header comes in).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "HostXEvents.h"
#include "support/TestEnvironment.h"
#include "ui/editor/XEventQueueWaker.h"

namespace hosting
{
// JUCE reads its connection only when bytes arrive there, and any Xlib call that waits for a
// reply (XSync here, JUCE's own calls too) leaves the events it reads in Xlib's queue, where
// they wait until the handler is woken (the plug-in's own XEventQueueWaker, built here against
// the host's JUCE). Once the queue has been empty, every event that arrived before the XSync
// has been handled.
bool handleXEventsSentSoFar (int timeoutMilliseconds)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return true;

    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xSync (display, False);
    }
    return testing_support::pumpUntil ([] { return ! XEventQueueWaker::wakeIfEventsQueued(); }, timeoutMilliseconds);
}
} // namespace hosting
