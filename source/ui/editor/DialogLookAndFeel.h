#pragma once

#include "ui/editor/CustomLookAndFeel.h"

// The light look of the alert and settings dialogs: dark text on light ground, flatter buttons,
// plain labels and a spinner for square progress bars. One instance serves the process.
class DialogLookAndFeel : public CustomLookAndFeel,
                          private juce::DeletedAtShutdown
{
public:
    DialogLookAndFeel();
    ~DialogLookAndFeel() override;

    // The one instance, made on first use; it lives until JUCE shuts down (which a plug-in
    // reaches when it is unloaded, before the library's own statics go).
    static DialogLookAndFeel* getInstance();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress,
                          const juce::String& textToShow) override;

private:
    void drawCircularProgressBar (juce::Graphics&, juce::ProgressBar&, const juce::String& textToShow);

    static DialogLookAndFeel* instance;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DialogLookAndFeel)
};
