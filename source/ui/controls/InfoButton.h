#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The (i) icon in the help panel's header; draws only its icon.
class InfoButton : public juce::DrawableButton
{
public:
    InfoButton();

    void paint (juce::Graphics& g) override;

    // The icon from the embedded resources; null when it cannot be read.
    static std::unique_ptr<juce::Drawable> createIcon();
};
