/*
 * Sends mouse events into a component's top-level window peer, so they pass through JUCE's mouse
 * source and hit testing as real input would. OnDesktop places the component on the desktop for
 * its own lifetime, and keeps the real pointer outside its bounds. click and moveTo work only
 * while the target's top-level component has a peer, which send asserts. Every event gets a
 * timestamp later than the one before.
 */
#include "MouseDriver.h"

#include "support/TestEnvironment.h"

namespace editor_testing
{
namespace
{
juce::int64 nextEventTime()
{
    static juce::int64 last = 0;
    // Each event is stamped at least 10 ms after the previous one, so events never share a time
    // when the clock has not moved: two calls at 5000 ms give 5000 and 5010.
    last = juce::jmax (last + 10, juce::Time::currentTimeMillis());
    return last;
}

void send (juce::Component& target, juce::Point<int> position, juce::ModifierKeys mods)
{
    auto* top = target.getTopLevelComponent();
    auto* peer = top->getPeer();
    jassert (peer != nullptr);
    // The position is in the target's coordinates, while the peer takes the top-level component's.
    const auto where = top->getLocalPoint (&target, position).toFloat();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            nextEventTime());
}
} // namespace

OnDesktop::OnDesktop (juce::Component& c, juce::Rectangle<int> bounds) : component (c)
{
    // The real pointer stays off the window: its entering (late, on a busy machine) would move
    // the hover away from where the test's own mouse events put it.
    const juce::Point<int> away { 0, 0 };
    // Bounds of (0, 0, 100, 100) contain the origin, so the pointer goes to (120, 120), just past
    // the window's bottom-right corner.
    juce::Desktop::setMousePosition (bounds.contains (away) ? bounds.getBottomRight() + juce::Point<int> (20, 20) : away);
    component.setBounds (bounds);
    component.addToDesktop (0);
    component.setVisible (true);
    testing_support::pumpMessages (20);
}

OnDesktop::~OnDesktop()
{
    component.removeFromDesktop();
}

void click (juce::Component& target, juce::Point<int> position, juce::Point<int> dragBy)
{
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    // A buttonless move to the point comes first, so the hover is there before the press.
    send (target, position, {});
    send (target, position, left);
    if (dragBy != juce::Point<int>())
    {
        send (target, position + dragBy / 2, left);
        send (target, position + dragBy, left);
    }
    // The release lands where the drag ended, or at the press point when there was no drag.
    send (target, position + dragBy, {});
}

void moveTo (juce::Component& target, juce::Point<int> position)
{
    send (target, position, {});
}
} // namespace editor_testing
