#pragma once

#include "ui/controls/OutputBusMiddleSection.h"
#include "ui/controls/OutputBusTooltip.h"
#include "ui/controls/XYToggleButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

class AudioPluginAudioProcessor;

// The output panel of the effects row: the FX Mix power toggle and "Output" over the two
// knobs with their meters, and the help panel below, which unfolds over the knobs.
class OutputBusComponent : public juce::Component,
                           public juce::ChangeListener
{
public:
    explicit OutputBusComponent (AudioPluginAudioProcessor& processor);
    ~OutputBusComponent() override;

    // Meter, second (unused), knob and foreground colours.
    void setColours (juce::Colour meterColour, juce::Colour secondColour, juce::Colour knobColour, juce::Colour foregroundColour);
    void showHelpFor (const std::string& sectionId);

    OutputBusTooltip& getTooltip() noexcept { return helpPanel; }
    juce::Slider& getFxMixSlider() noexcept { return middleSection.getFxMixSlider(); }
    juce::Slider& getOutputSlider() noexcept { return middleSection.getOutputSlider(); }
    XYToggleButton& getPowerButton() noexcept { return powerButton; }
    OutputBusMiddleSection& getMiddleSection() noexcept { return middleSection; }
    bool isHelpExpanded() const noexcept { return helpExpanded; }
    juce::Rectangle<int> getFrame() const noexcept { return frame; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void mouseEnter (const juce::MouseEvent&) override {}

private:
    OutputBusMiddleSection middleSection;
    OutputBusTooltip helpPanel;
    XYToggleButton powerButton;
    int headerHeight = 13;
    float middleFraction = 0.75f;
    bool helpExpanded = false;
    juce::Rectangle<int> frame;
    juce::Colour frameColour { 0x14FFFFFF };
    juce::Colour textColour { 0xFFFFFFFF };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputBusComponent)
};
