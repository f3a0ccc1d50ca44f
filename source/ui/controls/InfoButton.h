#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The (i) icon in the help panel's header; draws only its icon.
class InfoButton : public juce::DrawableButton
{
public:
    InfoButton();

    // The icon is drawn white; a panel over a light picture draws it in its own text colour.
    void setIconColour (juce::Colour colour);

    // The icon from the embedded resources; null when it cannot be read.
    static std::unique_ptr<juce::Drawable> createIcon();

protected:
    // Empty here, not in paint(): Button::paint must run, or each click leaves the button's
    // 100 ms repaint timer running for good.
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};
