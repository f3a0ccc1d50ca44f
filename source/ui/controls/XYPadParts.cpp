/*
 * Holds references to a pad's background, power toggle and handle, and applies each shared step to
 * all three: adding them as children, laying them out from the pad bounds, colouring and
 * repainting them, and passing the toggle's state on to the handle.
 */
#include "ui/controls/XYPadParts.h"

#include <cmath>

XYPadParts::XYPadParts (XYBackground& b, XYToggleButton& p, XYHandleComponent& h)
    : background (b), powerButton (p), handle (h) {}

void XYPadParts::attachTo (juce::Component& pad)
{
    pad.addAndMakeVisible (background);
    pad.addAndMakeVisible (powerButton);
    pad.addAndMakeVisible (handle);
}

juce::Rectangle<int> XYPadParts::layOut (juce::Rectangle<int> padBounds, float toggleWidthFraction, int toggleHeight)
{
    // Each side loses 8 px and the size is clamped at 0. For example, a 300×200 pad gives a
    // 284×184 area at (8, 8).
    const auto padWidth = juce::jmax (padBounds.getWidth() - 16, 0);
    const auto padHeight = juce::jmax (padBounds.getHeight() - 16, 0);
    const juce::Rectangle<int> padArea { 8, 8, padWidth, padHeight };

    handle.setBounds (padBounds);
    background.setBounds (padArea);
    // The toggle sits at (16, 16), 8 px into the area, and its size is clamped to leave 8 px at
    // the area's far edges. For example, padWidth 284 with fraction 0.5 gives floor(142) + 5 =
    // 147, which is under the 268 limit.
    powerButton.setBounds (16, 16,
                           juce::jmin (juce::jmax (padWidth - 16, 0), (int) std::floor (toggleWidthFraction * (float) padWidth) + 5),
                           juce::jmin (juce::jmax (padHeight - 16, 0), toggleHeight));
    return padArea;
}

void XYPadParts::setColours (juce::Colour accent, juce::Colour handleColour)
{
    background.setColour (accent);
    powerButton.setColour (accent);
    handle.setColour (handleColour);
    background.repaint();
    powerButton.repaint();
    handle.repaint();
}

bool XYPadParts::followPower()
{
    const auto powered = powerButton.getToggleState();
    // The handle is made active or inactive to match the toggle, then repainted so the change
    // shows at once.
    handle.setActive (powered);
    handle.repaint();
    return powered;
}

bool XYPadParts::resetOnDoubleClick (const juce::MouseEvent& e, juce::Slider& x, juce::Slider& y, juce::Point<double> defaults)
{
    // Any other click count, including a triple click, leaves the sliders unchanged and returns
    // false.
    if (e.getNumberOfClicks() != 2)
        return false;
    // With async notification, slider listeners are told later on the message thread, not inside
    // this call.
    x.setValue (defaults.x, juce::sendNotificationAsync);
    y.setValue (defaults.y, juce::sendNotificationAsync);
    return true;
}
