#pragma once

#include "ui/controls/PressGuardedButton.h"

// A header button that opens a menu and stays pressed while the menu is open.
class MenuButton : public PressGuardedButton<juce::DrawableButton>
{
public:
    explicit MenuButton (const juce::String& name);

    void setMenuOpen (bool open);
    bool isMenuOpen() const { return menuOpen; }

    void buttonStateChanged() override;

private:
    bool menuOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuButton)
};
