/*
 * Paints the separator as a one-pixel strip centred on the component's height, in the
 * look-and-feel's line colour.
 */
#include "ui/editor/HorizontalSeparator.h"

void HorizontalSeparator::paint (juce::Graphics& g)
{
    g.setColour (getLookAndFeel().findColour (lineColourId));
    g.fillRect (juce::Rectangle<float> (0.0f, (float) getHeight() * 0.5f - 0.5f, (float) getWidth(), 1.0f));
}
