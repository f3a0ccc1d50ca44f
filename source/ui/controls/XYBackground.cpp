/*
 * Paints a flat panel with 8-pixel rounded corners in a faint colour. It takes no clicks, so
 * presses pass through to the component beneath it.
 */
#include "ui/controls/XYBackground.h"

XYBackground::XYBackground()
{
    setInterceptsMouseClicks (false, false);
    setBufferedToImage (true);
}

void XYBackground::setColour (juce::Colour newColour)
{
    colour = newColour.withAlpha ((juce::uint8) 0x1A);
    repaint();
}

void XYBackground::paint (juce::Graphics& g)
{
    g.setColour (colour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 8.0f);
}
