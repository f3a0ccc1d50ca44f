#include "ui/editor/MenuButton.h"

#include <utility>

MenuButton::MenuButton (const juce::String& name) : juce::DrawableButton (name, juce::DrawableButton::ImageFitted)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void MenuButton::setMenuOpen (bool open)
{
    menuOpen = open;
    setState (open ? buttonDown : (isMouseOver (true) ? buttonOver : buttonNormal));
}

void MenuButton::buttonStateChanged()
{
    if (menuOpen && getState() != buttonDown)
        setState (buttonDown);
}

// A press that a modal box took never reaches mouseDown; its later events do once the box is gone.
void MenuButton::mouseDown (const juce::MouseEvent& e)
{
    pressedHere = true;
    juce::DrawableButton::mouseDown (e);
}

void MenuButton::mouseDrag (const juce::MouseEvent& e)
{
    if (pressedHere)
        juce::DrawableButton::mouseDrag (e);
}

void MenuButton::mouseUp (const juce::MouseEvent& e)
{
    if (std::exchange (pressedHere, false))
        juce::DrawableButton::mouseUp (e);
    else
        setState (isMouseOver (true) ? buttonOver : buttonNormal);
}
