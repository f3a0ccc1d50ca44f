/*
 * Draws the power toggle as an 8 px dot centred in a 9 px left column, filled when on and outlined
 * when off, followed by a 4 px gap and the left-aligned label.
 */
#include "ui/controls/XYToggleButton.h"

#include "ui/editor/CustomLookAndFeel.h"

XYToggleButton::XYToggleButton()
{
    // Neither focus nor a click on the button takes keyboard focus from other components.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

void XYToggleButton::setColour (juce::Colour newColour)
{
    colour = newColour;
    repaint();
}

void XYToggleButton::paintButton (juce::Graphics& g, bool, bool)
{
    auto area = getLocalBounds();
    const auto column = area.removeFromLeft (9);
    const auto dot = juce::Rectangle<float> (8.0f, 8.0f).withCentre (column.toFloat().getCentre());

    if (getToggleState())
    {
        g.setColour (colour.withAlpha ((juce::uint8) 0xCC));
        g.fillEllipse (dot);
    }
    else
    {
        g.setColour (colour.withAlpha ((juce::uint8) 0x80));
        g.drawEllipse (dot, 1.0f);
    }

    area.removeFromLeft (4);
    g.setFont (CustomLookAndFeel::getMediumFont (13.0f));
    g.drawText (label, area, juce::Justification::centredLeft, true);
}
