/*
 * Draws the pad's dot at a stored top-left corner, on a component that spans the pad and passes
 * every click through. An active dot gets a drop shadow, a solid fill and a white highlight fading
 * downward. An inactive dot gets a translucent fill with a shorter highlight. Changes to position
 * or the active state repaint.
 */
#include "ui/controls/XYHandleComponent.h"

XYHandleComponent::XYHandleComponent()
{
    setInterceptsMouseClicks (false, false);
    setBufferedToImage (true);
}

void XYHandleComponent::setActive (bool shouldBeActive)
{
    active = shouldBeActive;
    repaint();
}

void XYHandleComponent::setPosition (juce::Point<int> topLeft)
{
    position = topLeft.toFloat();
    repaint();
}

void XYHandleComponent::resized()
{
    // The radius is fixed at 8, so the dot is 16 pixels across whatever the component's size.
    radius = 8.0f;
}

void XYHandleComponent::paint (juce::Graphics& g)
{
    const juce::Rectangle<float> box (position.x, position.y, 2.0f * radius, 2.0f * radius);
    const auto highlight = juce::Colours::white.withAlpha ((juce::uint8) 0x14);

    if (active)
    {
        juce::Path dot;
        dot.addEllipse (box);
        juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x33), 8, { 0, 3 }).drawForPath (g, dot);
        g.setColour (colour);
        g.fillPath (dot);
        g.setGradientFill (juce::ColourGradient (highlight, position.x, position.y - radius,
                                                 highlight.withAlpha (0.0f), position.x, position.y + 2.0f * radius, false));
        g.fillEllipse (box);
    }
    else
    {
        g.setColour (colour.withAlpha ((juce::uint8) 0x59));
        g.fillEllipse (box);
        g.setGradientFill (juce::ColourGradient (highlight, position.x, position.y - radius,
                                                 highlight.withAlpha (0.0f), position.x, position.y + radius, false));
        g.fillEllipse (box);
    }
}
