#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The power dot with its label, used by the effect pads and the output section.
class XYToggleButton : public juce::ToggleButton
{
public:
    XYToggleButton();

    void setLabel (const juce::String& newLabel) { label = newLabel; }
    const juce::String& getLabel() const noexcept { return label; }

    void setColour (juce::Colour newColour);
    juce::Colour getColour() const noexcept { return colour; }

    void resized() override {}

protected:
    // Drawn here rather than in paint(), which must stay Button's: otherwise each click leaves
    // the button's 100 ms repaint timer running for good. The look and feel is not used.
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::String label;
    juce::Colour colour { 0xFFFFFFFF };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XYToggleButton)
};
