#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The dot of an effect pad. Covers the whole pad but takes no clicks.
class XYHandleComponent : public juce::Component
{
public:
    XYHandleComponent();

    void setActive (bool shouldBeActive);
    bool isActive() const noexcept { return active; }

    // The dot's top-left corner, in the pad's coordinates.
    void setPosition (juce::Point<int> topLeft);
    juce::Point<float> getPosition() const noexcept { return position; }

    void setColour (juce::Colour newColour) { colour = newColour; }
    juce::Colour getColour() const noexcept { return colour; }
    float getRadius() const noexcept { return radius; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    bool active = true;
    float radius = 8.0f;
    juce::Point<float> position;
    juce::Colour colour { 0xFF171F2B };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XYHandleComponent)
};
