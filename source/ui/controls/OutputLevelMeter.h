#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class AudioPluginAudioProcessor;

// Two thin bar columns. Plain mode shows a fraction set from outside; decibel mode polls the
// processor's output level every 33 ms on a -96..0 dB scale.
class OutputLevelMeter : public juce::Component,
                         public juce::Timer
{
public:
    enum ColourIds
    {
        backgroundColourId = 0x2002000,
        barColourId = 0x2002001,
    };

    OutputLevelMeter (AudioPluginAudioProcessor& processor, bool decibelMode);
    ~OutputLevelMeter() override;

    void setValue (float newValue);
    float getValue() const noexcept { return value; }
    bool isDecibelMode() const noexcept { return decibelMode; }

    // The filled fraction of the columns' height (not clamped above).
    float getFillFraction() const noexcept;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

private:
    AudioPluginAudioProcessor& processor;
    float value = 0.5f;
    bool decibelMode;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputLevelMeter)
};
