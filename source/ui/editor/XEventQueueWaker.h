#pragma once

#include <juce_events/juce_events.h>

// JUCE handles X events only when its X connection has bytes to read. Any Xlib call that waits
// for a reply outside that handler (JUCE's own repaint bookkeeping among them) reads whatever
// events have arrived into Xlib's queue, and there they wait for the next bytes: a click or a
// key press read that way stays unhandled until the mouse moves again. While an editor is open,
// this looks at Xlib's queue now and then and, when events wait there, sends the connection
// one harmless event of its own, which wakes JUCE's handler to drain the queue.
// Message thread only; editors share one through juce::SharedResourcePointer.
class XEventQueueWaker : private juce::Timer
{
public:
    XEventQueueWaker();

    // How often Xlib's queue is looked at: the longest a stranded event waits.
    static constexpr int intervalMs = 15;

    // One look: when events wait in Xlib's queue, wakes the handler and returns true; false
    // when none wait (or there is no display).
    static bool wakeIfEventsQueued();

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE (XEventQueueWaker)
};
