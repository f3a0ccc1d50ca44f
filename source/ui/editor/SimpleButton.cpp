/*
 * Draws a text-only button. The setters only store fields, getTextFont builds the font from them,
 * and paintButton draws the text in the stored colour, at about 80% opacity while hovered or
 * pressed, left-aligned or centred as the flag says.
 */
#include "ui/editor/SimpleButton.h"

#include "ui/editor/CustomLookAndFeel.h"

SimpleButton::SimpleButton()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

SimpleButton::~SimpleButton() = default;

void SimpleButton::setLeftAligned (bool shouldBeLeftAligned) { leftAligned = shouldBeLeftAligned; }
void SimpleButton::setTextColour (juce::Colour colour) { textColour = colour; }
void SimpleButton::setFontHeight (float height) { fontHeight = height; }
void SimpleButton::setUnderlined (bool shouldBeUnderlined) { underlined = shouldBeUnderlined; }

juce::Font SimpleButton::getTextFont() const
{
    // setUnderline keeps the embedded typeface; changing the style flags would drop it.
    auto font = CustomLookAndFeel::getRegularFont (fontHeight);
    if (underlined)
        font.setUnderline (true);
    return font;
}

// Nothing to lay out: paintButton takes the current size on each paint.
void SimpleButton::resized() {}

void SimpleButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    g.setColour (highlighted || down ? textColour.withAlpha ((juce::uint8) 0xCC) : textColour);
    g.setFont (getTextFont());
    // The final true lets drawText end text that does not fit with an ellipsis.
    g.drawText (getButtonText(), juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth(), (float) getHeight()),
                leftAligned ? juce::Justification::centredLeft : juce::Justification::centred, true);
}
