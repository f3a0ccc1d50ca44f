#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Keeps the window that holds an editor where it is. JUCE drops a window's back buffer after
// three seconds without painting, and the next paint moves the window to the position JUCE
// last read for it. A window manager that frames the window without publishing the frame's
// size (twm's title bars: no _NET_FRAME_EXTENTS) takes that position as the frame's, so each
// such paint moved the window down by the title height. Touching the buffer more often than
// that keeps it, and the move never happens; nothing is painted by it.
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
