/*
 * Keeps a menu button drawn pressed while its menu is open: setMenuOpen stores the flag and sets
 * the state, and buttonStateChanged forces buttonDown back whenever mouse handling changes it.
 */
#include "ui/editor/MenuButton.h"

MenuButton::MenuButton (const juce::String& name) : PressGuardedButton (name, juce::DrawableButton::ImageFitted)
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
