#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Keeps the window that holds an editor where it is, and where it is put, under a window
// manager that frames the window without publishing the frame's size (twm's title bars: no
// _NET_FRAME_EXTENTS). JUCE then knows no frame and asks for the client's position, which
// such a manager takes as the frame's, so every move JUCE makes lands one title height lower.
// - JUCE drops a window's back buffer after three seconds without painting, and the next paint
//   moves the window to the position JUCE last read for it. Touching the buffer more often than
//   that keeps it, and that move never happens; nothing is painted by it.
// - Moves JUCE makes on purpose (a drag of its title bar, a resize by the edge) land where asked
//   with the normal hints' StaticGravity, with which the manager places the client, not the
//   frame. JUCE rewrites the hints before each move, so they are amended as it writes them, for
//   every window of this process such a manager frames, dialogs included. Where the
//   manager publishes the frame nothing is added, so JUCE's own subtraction is not doubled.
class WindowPositionKeeper : private juce::Timer
{
public:
    explicit WindowPositionKeeper (juce::Component& componentInWindow);
    ~WindowPositionKeeper() override;

private:
    void timerCallback() override;

    juce::Component& component;

    JUCE_DECLARE_NON_COPYABLE (WindowPositionKeeper)
};
