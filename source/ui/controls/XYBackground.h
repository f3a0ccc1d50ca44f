#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The tinted rounded panel behind an effect pad's drawing.
class XYBackground : public juce::Component
{
public:
    XYBackground();

    // Stores the colour at alpha 0x1A.
    void setColour (juce::Colour newColour);
    juce::Colour getColour() const noexcept { return colour; }

    void paint (juce::Graphics& g) override;
    void resized() override {}

private:
    juce::Colour colour { juce::Colour (0xFFFFFFFF).withAlpha ((juce::uint8) 0x14) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XYBackground)
};
