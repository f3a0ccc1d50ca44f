#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The program's look and feel; installed once per process as JUCE's default.
class CustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeel();
    ~CustomLookAndFeel() override = default;

    static juce::Font getRegularFont (float height);
    static juce::Font getMediumFont (float height);
    static juce::Font getBoldFont (float height);
};
