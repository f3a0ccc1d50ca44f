#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A header button that opens a menu and stays pressed while the menu is open. A press made while
// the menu is open goes to the menu's box, which closes on it; the box can be gone before that
// press ends, and the press's drags and release then reach the button. They are not a press of
// the button: counted as one, the release would open the menu again at once.
class MenuButton : public juce::DrawableButton
{
public:
    explicit MenuButton (const juce::String& name);

    void setMenuOpen (bool open);
    bool isMenuOpen() const { return menuOpen; }

    void buttonStateChanged() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    bool menuOpen = false;
    bool pressedHere = false; // the current press began on the button, not on an open menu's box

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuButton)
};
