/*
 * Lends an existing component to an overlay. present records the component's visibility, bounds
 * and parent, moves it here, centres it at the requested size over a dimmed backdrop and, when it
 * is closeable, takes the keyboard and shows a close cross. dismiss puts the component back with
 * the recorded or overridden state and passes the dismiss action to PendingActions, whose timer
 * runs each action 250 ms later, in order. The close button, a plain Escape and an undragged click
 * on the backdrop each dismiss a closeable presentation.
 */
#include "ui/editor/FullScreenPresenter.h"

#include <cmath>

namespace
{
constexpr float alpha = 0.75f;
constexpr int closeSize = 30;
constexpr int closeGapRight = 20;
constexpr int closeRise = 45;
constexpr int closeRoomRight = 50;
} // namespace

FullScreenPresenter::FullScreenPresenter()
{
    // While idle the overlay lets clicks through to the view beneath; present turns interception
    // on and dismiss turns it off.
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (true);
    // setAlpha fades the whole overlay, the presented child included.
    setAlpha (alpha);

    closeButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    closeButton.addListener (this);
    addChildComponent (closeButton);
}

FullScreenPresenter::~FullScreenPresenter()
{
    // The presented component goes back; no dismiss action runs once we are gone.
    dismiss();
    // dismiss may just have queued this presentation's action; clearing drops it so that nothing
    // runs after destruction.
    pendingActions.clear();
    closeButton.removeListener (this);
}

void FullScreenPresenter::present (juce::Component* component, bool isCloseable, int width, int height,
                                   std::function<void()> action)
{
    // A running presentation is given back first, and its action is queued.
    dismiss();

    presented = component;
    if (component != nullptr)
    {
        // Recorded before addChildComponent, which takes the component out of its old parent.
        previousVisibility = component->isVisible();
        previousBounds = component->getBounds();
        previousParent = component->getParentComponent();
    }
    onDismiss = std::move (action);

    setInterceptsMouseClicks (true, true);
    if (component != nullptr)
    {
        component->setVisible (true);
        addChildComponent (component);
    }
    closeButton.setVisible (true);

    presenting = true;
    closeable = isCloseable;
    requestedWidth = width;
    requestedHeight = height;

    resized();
    repaint();

    // Escape closes a closeable presentation: the keyboard comes here.
    if (closeable)
    {
        juce::Desktop::getInstance().addFocusChangeListener (this);
        takeKeyboardFocus();
    }
}

void FullScreenPresenter::takeKeyboardFocus()
{
    if (presenting && closeable && isShowing() && ! hasKeyboardFocus (true))
        grabKeyboardFocus();
}

void FullScreenPresenter::globalFocusChanged (juce::Component* focused)
{
    // Any focus change within this window pulls the keyboard back, so Escape keeps reaching
    // keyPressed.
    if (focused != nullptr && focused->getTopLevelComponent() == getTopLevelComponent())
        takeKeyboardFocus();
}

void FullScreenPresenter::parentHierarchyChanged()
{
    // A presentation started before the view reached the screen takes the keyboard once there.
    takeKeyboardFocus();
}

void FullScreenPresenter::setVisibilityOnReturn (bool visible)
{
    if (presenting)
        previousVisibility = visible;
}

void FullScreenPresenter::setBoundsOnReturn (juce::Rectangle<int> bounds)
{
    if (presenting)
        previousBounds = bounds;
}

void FullScreenPresenter::dismiss()
{
    if (! presenting)
        return;

    juce::Desktop::getInstance().removeFocusChangeListener (this);
    setInterceptsMouseClicks (false, false);
    closeButton.setVisible (false);
    presenting = false;
    repaint();

    if (presented != nullptr)
    {
        presented->setBounds (previousBounds);
        // previousParent is a safe pointer: if that parent was deleted in the meantime, the
        // component is only detached from here and keeps its old bounds.
        if (previousParent != nullptr)
        {
            previousParent->addChildComponent (presented);
            presented->setVisible (previousVisibility);
        }
        else if (presented->getParentComponent() == this)
        {
            removeChildComponent (presented);
        }
    }

    if (onDismiss)
        pendingActions.add (onDismiss);
}

//==============================================================================
void FullScreenPresenter::PendingActions::add (std::function<void()> action)
{
    // Every action gets the same delay, so due times rise with queue order and only the front
    // needs the timer; a timer that is already running serves an earlier front.
    actions.push_back ({ juce::Time::getMillisecondCounterHiRes() + dismissDelayMs, std::move (action) });
    if (! isTimerRunning())
        scheduleNext();
}

void FullScreenPresenter::PendingActions::clear()
{
    stopTimer();
    actions.clear();
}

void FullScreenPresenter::PendingActions::scheduleNext()
{
    if (actions.empty())
    {
        stopTimer();
        return;
    }
    const auto wait = actions.front().dueMs - juce::Time::getMillisecondCounterHiRes();
    // Rounded up and at least 1 ms: an action due in 0.3 ms waits 1 ms, and so does an overdue
    // one.
    startTimer (juce::jmax (1, (int) std::ceil (wait)));
}

void FullScreenPresenter::PendingActions::timerCallback()
{
    // An action may present, dismiss (adding to the queue) or delete the presenter.
    const juce::WeakReference<FullScreenPresenter> weakOwner (&owner);
    while (! actions.empty() && actions.front().dueMs <= juce::Time::getMillisecondCounterHiRes())
    {
        // Moved out and popped before the call, so an action that adds to the queue or clears it
        // finds it consistent; if the action deleted the presenter, this member is gone too and
        // the loop stops.
        auto action = std::move (actions.front().action);
        actions.pop_front();
        action();
        if (weakOwner == nullptr)
            return;
    }
    scheduleNext();
}

void FullScreenPresenter::resized()
{
    if (! presenting)
        return;

    const int fullW = getWidth();
    const int fullH = getHeight();
    // For example, a 1000×800 presenter with 600×400 requested places the component at 200,200.
    // Its right edge at 800 leaves 200 px, at least 50, and its top 200 is at least 45, so the
    // 30-pixel cross goes at 820,155. A full-size presentation leaves no room, so the cross is
    // hidden.
    const int w = (requestedWidth < 0 || requestedWidth > fullW) ? fullW : requestedWidth;
    const int h = (requestedHeight < 0 || requestedHeight > fullH) ? fullH : requestedHeight;
    const int x = (fullW - w) / 2;
    const int y = (fullH - h) / 2;

    if (presented != nullptr)
        presented->setBounds (x, y, w, h);

    const int right = x + w;
    const bool showClose = closeable && fullW - right >= closeRoomRight && y >= closeRise;
    if (showClose)
        closeButton.setBounds (right + closeGapRight, y - closeRise, closeSize, closeSize);
    closeButton.setVisible (showClose);
    closeButton.setEnabled (showClose);
}

void FullScreenPresenter::paint (juce::Graphics& g)
{
    if (! presenting)
        return;

    g.fillAll (findColour (backdropColourId).withAlpha (alpha));

    if (closeButton.isVisible())
    {
        const auto b = closeButton.getBounds().toFloat();
        g.setColour (findColour (closeButtonColourId));
        // The presenter strokes the cross itself across the button's bounds.
        g.drawLine ({ b.getTopLeft(), b.getBottomRight() }, 1.5f);
        g.drawLine ({ b.getBottomLeft(), b.getTopRight() }, 1.5f);
    }
}

void FullScreenPresenter::buttonClicked (juce::Button* button)
{
    if (button == &closeButton && presenting && closeable)
        dismiss();
}

bool FullScreenPresenter::keyPressed (const juce::KeyPress& key)
{
    if (! presenting || ! closeable)
        return false;

    const auto mods = key.getModifiers();
    // Only Escape without Shift, Ctrl, Alt or Command dismisses; any other key returns false so
    // that other handlers may take it.
    if (key.getKeyCode() == juce::KeyPress::escapeKey
        && ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown()))
    {
        dismiss();
        return true;
    }
    return false;
}

void FullScreenPresenter::mouseUp (const juce::MouseEvent& event)
{
    // Only clicks on the backdrop count: a click on the presented component has that component as
    // eventComponent, and a drag is not a click.
    if (presenting && closeable && event.eventComponent == this && ! event.mouseWasDraggedSinceMouseDown())
        dismiss();
}
