#pragma once

#include "ui/controls/XYBackground.h"
#include "ui/controls/XYHandleComponent.h"
#include "ui/controls/XYToggleButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

// What the effect pads share: the background inset 8 px, the power toggle 8 px into it, the
// handle over the whole pad (back to front in that order), coloured together; a double click
// puts both sliders back to the pad's defaults. The pad owns the parts.
class XYPadParts
{
public:
    XYPadParts (XYBackground& background, XYToggleButton& powerButton, XYHandleComponent& handle);

    // Adds the parts to the pad as visible children, in their order.
    void attachTo (juce::Component& pad);

    // Lays the parts out in the pad and returns the pad area. The toggle is the given fraction of
    // the pad area's width (plus 5) wide and at most toggleHeight high.
    juce::Rectangle<int> layOut (juce::Rectangle<int> padBounds, float toggleWidthFraction, int toggleHeight);

    // The accent colours the background and the toggle.
    void setColours (juce::Colour accent, juce::Colour handleColour);

    // Follows the toggle's state (a click or the host's automation); returns it.
    bool followPower();

    // True when the press is a double click: both sliders then go back to the defaults.
    static bool resetOnDoubleClick (const juce::MouseEvent& e, juce::Slider& x, juce::Slider& y, juce::Point<double> defaults);

private:
    XYBackground& background;
    XYToggleButton& powerButton;
    XYHandleComponent& handle;

    JUCE_DECLARE_NON_COPYABLE (XYPadParts)
};
