#pragma once

#include "ui/editor/MenuButton.h"
#include "ui/editor/TopBarButton.h"

// Opens the help menu; stays pressed while the menu is open.
class HelpButton : public TopBarButton,
                   public MenuButton
{
public:
    HelpButton();
    ~HelpButton() override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    StateIcons helpIcons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpButton)
};
