/*
 * Declares the output section's two knobs and two level meters, exposed by reference so callers
 * can attach and style them.
 */
#pragma once

#include "ui/controls/OutputLevelMeter.h"

#include <juce_gui_basics/juce_gui_basics.h>

class AudioPluginAudioProcessor;

// The output section's knobs (FX Mix, Output) with their meters.
class OutputBusMiddleSection : public juce::Component
{
public:
    // Builds the mix meter in plain mode and the output meter in decibel mode.
    explicit OutputBusMiddleSection (AudioPluginAudioProcessor& processor);

    // Meter, second (unused), knob and foreground colours.
    void setColours (juce::Colour meterColour, juce::Colour secondColour, juce::Colour knobColour, juce::Colour foregroundColour);

    juce::Slider& getFxMixSlider() noexcept { return fxMixSlider; }
    juce::Slider& getOutputSlider() noexcept { return outputSlider; }
    OutputLevelMeter& getMixMeter() noexcept { return mixMeter; }
    OutputLevelMeter& getOutputMeter() noexcept { return outputMeter; }

    // Draws nothing itself; the children do all the painting.
    void paint (juce::Graphics&) override {}
    void resized() override;

private:
    juce::Slider fxMixSlider, outputSlider;
    OutputLevelMeter mixMeter, outputMeter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputBusMiddleSection)
};
