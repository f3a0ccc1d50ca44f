#include "ui/editor/FullScreenPresenter.h"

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
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (true);
    setAlpha (alpha);

    closeButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    closeButton.addListener (this);
    addChildComponent (closeButton);
}

FullScreenPresenter::~FullScreenPresenter()
{
    // Dismissing posts the action, but it holds only a weak reference to us: it never runs.
    dismiss();
    closeButton.removeListener (this);
}

void FullScreenPresenter::present (juce::Component* component, bool isCloseable, int width, int height,
                                   std::function<void()> action)
{
    dismiss();

    presented = component;
    if (component != nullptr)
    {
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
}

void FullScreenPresenter::dismiss()
{
    if (! presenting)
        return;

    setInterceptsMouseClicks (false, false);
    closeButton.setVisible (false);
    presenting = false;
    repaint();

    if (presented != nullptr)
    {
        presented->setBounds (previousBounds);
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
    {
        juce::Timer::callAfterDelay (dismissDelayMs, [weakThis = juce::WeakReference<FullScreenPresenter> (this), action = onDismiss]
        {
            if (weakThis != nullptr)
                action();
        });
    }
}

void FullScreenPresenter::resized()
{
    if (! presenting)
        return;

    const int fullW = getWidth();
    const int fullH = getHeight();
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
    if (presenting && closeable && event.eventComponent == this && ! event.mouseWasDraggedSinceMouseDown())
        dismiss();
}
