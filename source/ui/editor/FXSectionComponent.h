#pragma once

#include "ui/controls/OutputBusComponent.h"
#include "ui/controls/XYComponent.h"
#include "ui/controls/XYFilterComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <string>
#include <vector>

class AudioPluginAudioProcessor;

// The row of effect controls along the top of the play screen: the Filter, LoFi, Reverb and
// Delay pads and the output section, each bound to its host parameters. Tells the help panel
// which column the mouse entered.
class FXSectionComponent : public juce::Component,
                           public juce::ChangeListener
{
public:
    explicit FXSectionComponent (AudioPluginAudioProcessor& processor);
    ~FXSectionComponent() override;

    // The main view passes the mood's accent, primary, knobs and keys colours, in that order.
    void setColours (juce::Colour a, juce::Colour b, juce::Colour c, juce::Colour d);

    OutputBusComponent& getOutputBus() noexcept { return outputBus; }
    XYFilterComponent& getFilterPad() noexcept { return filterPad; }
    XYComponent& getLofiPad() noexcept { return lofiPad; }
    XYComponent& getDelayPad() noexcept { return delayPad; }
    XYComponent& getReverbPad() noexcept { return reverbPad; }
    const std::string& getHoveredSectionId() const noexcept { return hoveredSectionId; }

    void changeListenerCallback (juce::ChangeBroadcaster*) override {}
    void mouseEnter (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:

    XYFilterComponent filterPad { "Filter" };
    XYComponent lofiPad { "LoFi" };
    XYComponent delayPad { "Delay" };
    XYComponent reverbPad { "Reverb" };
    OutputBusComponent outputBus;
    // The fifteen parameter bindings in the order they were made (slider or button ones).
    std::vector<std::shared_ptr<void>> attachments;
    std::string hoveredSectionId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FXSectionComponent)
};
