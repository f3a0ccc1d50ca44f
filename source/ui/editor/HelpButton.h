#pragma once

#include "ui/editor/TopBarButton.h"

// Opens the help menu; stays pressed while the menu is open.
class HelpButton : public TopBarButton,
                   public juce::DrawableButton
{
public:
    HelpButton();
    ~HelpButton() override;

    void setMenuOpen (bool open);
    bool isMenuOpen() const { return menuOpen; }

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void buttonStateChanged() override;

private:
    StateIcons helpIcons;
    bool menuOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpButton)
};
