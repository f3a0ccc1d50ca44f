#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A text-only button drawn as a link: no background or frame, only its text in one colour,
// dimmed while hovered or pressed. The setters store their value without repainting; set them
// before the button is first shown.
class SimpleButton : public juce::TextButton
{
public:
    SimpleButton();
    ~SimpleButton() override;

    void setLeftAligned (bool shouldBeLeftAligned);
    void setTextColour (juce::Colour colour);
    void setFontHeight (float height);
    void setUnderlined (bool shouldBeUnderlined);

    // The font the text is drawn in.
    juce::Font getTextFont() const;

    void resized() override;

protected:
    // Drawing goes through paintButton so juce::Button::paint still records the painted state
    // (a click would otherwise keep a repaint timer running and a keyboard click stay pressed).
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    bool leftAligned = true;
    bool underlined = false;
    float fontHeight = 14.0f;
    juce::Colour textColour { 0xFF0C4BCE };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleButton)
};
