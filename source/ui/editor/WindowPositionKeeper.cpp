#include "ui/editor/WindowPositionKeeper.h"

namespace
{
// Well inside JUCE's three seconds, also on a loaded message thread.
constexpr int touchIntervalMs = 1000;
} // namespace

WindowPositionKeeper::WindowPositionKeeper (juce::Component& componentInWindow) : component (componentInWindow)
{
    startTimer (touchIntervalMs);
}

WindowPositionKeeper::~WindowPositionKeeper()
{
    stopTimer();
}

void WindowPositionKeeper::timerCallback()
{
    // With nothing to repaint this only marks the buffer as used; pending areas are painted.
    if (auto* peer = component.getPeer())
        peer->performAnyPendingRepaintsNow();
}
