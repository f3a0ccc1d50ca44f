/*
 * Shows a component in its own desktop window and feeds mouse events straight to its window peer.
 * Each event is stamped with a rising time, and messages are pumped afterwards so the component
 * reacts before the next call. moveTo, press, release, click and leave all go through send(); they
 * differ only in position and button state.
 */
#include "support/DesktopWindow.h"

#include "support/TestEnvironment.h"

namespace testing_support
{
DesktopWindow::DesktopWindow (juce::Component& c, juce::Point<int> position)
    : content (c), time (juce::Time::currentTimeMillis())
{
    content.setTopLeftPosition (position);
    content.addToDesktop (0);
    content.setVisible (true);
    // The wait's result is ignored, so callers check isShowing() themselves.
    pumpUntil ([this] { return isShowing(); }, 5000);
}

DesktopWindow::~DesktopWindow()
{
    // The component may already be off the desktop, so it is removed only if it is still there.
    if (content.isOnDesktop())
        content.removeFromDesktop();
    pumpMessages (10);
}

bool DesktopWindow::isShowing() const
{
    return content.getPeer() != nullptr && content.isShowing();
}

void DesktopWindow::send (juce::Point<float> position, juce::ModifierKeys mods)
{
    auto* peer = content.getPeer();
    // Without a peer the event is dropped without notice.
    if (peer == nullptr)
        return;

    // JUCE asks the system where the pointer is (hover tests), so the real pointer moves too.
    juce::Desktop::setMousePosition (content.localPointToGlobal (position).roundToInt());
    // Each event comes at least 20 ms after the one before, even when calls arrive within the same
    // millisecond.
    time = juce::jmax (time + 20, juce::Time::currentTimeMillis());
    // The global modifier state is set as well, so code that reads currentModifiers sees the same
    // buttons as the event.
    juce::ModifierKeys::currentModifiers = mods;
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    pumpMessages (5);
}

void DesktopWindow::moveTo (juce::Point<float> position) { send (position, {}); }
void DesktopWindow::press (juce::Point<float> position) { send (position, juce::ModifierKeys::leftButtonModifier); }
void DesktopWindow::release (juce::Point<float> position) { send (position, {}); }

void DesktopWindow::click (juce::Point<float> position)
{
    moveTo (position);
    press (position);
    release (position);
}

// (-50, -50) lies outside the content, whose own coordinates start at 0.
void DesktopWindow::leave() { send ({ -50.0f, -50.0f }, {}); }

juce::Image DesktopWindow::snapshot() const
{
    return content.createComponentSnapshot (content.getLocalBounds(), true, 1.0f);
}
} // namespace testing_support
