#pragma once

#include "ui/editor/TopBarButton.h"

// Switches between the play screen and the library page. Toggle on (play screen shown): the
// magnifier; toggle off (page shown): the play icon.
class BrowseButton : public TopBarButton,
                     public juce::DrawableButton
{
public:
    BrowseButton();
    ~BrowseButton() override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    StateIcons browseIcons;
    StateIcons playIcons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowseButton)
};
