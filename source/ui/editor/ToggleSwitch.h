#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A two-part switch: two texts side by side, the chosen one dark with light text. The toggle
// state is the choice (on: left, off: right); a click anywhere flips it.
class ToggleSwitch : public juce::ToggleButton
{
public:
    ToggleSwitch (juce::String leftText, juce::String rightText);
    ~ToggleSwitch() override;

    const juce::String& getLeftText() const noexcept { return leftText; }
    const juce::String& getRightText() const noexcept { return rightText; }

protected:
    // Hover and press change nothing: the switch shows only its state.
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::String leftText, rightText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleSwitch)
};
