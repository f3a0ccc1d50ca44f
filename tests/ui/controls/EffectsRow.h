#pragma once

#include "processor/AudioPluginAudioProcessor.h"
#include "ui/controls/OutputBusComponent.h"
#include "ui/controls/XYComponent.h"
#include "ui/controls/XYFilterComponent.h"

#include <memory>
#include <vector>

namespace controls_test
{
// The four pads and the output section bound to the processor's parameters as the effects
// section binds them, each at the start size's column (169 x 135).
struct EffectsRow
{
    explicit EffectsRow (AudioPluginAudioProcessor& processor);
    ~EffectsRow();

    XYFilterComponent filter { "Filter" };
    XYComponent lofi { "LoFi" };
    XYComponent delay { "Delay" };
    XYComponent reverb { "Reverb" };
    OutputBusComponent output;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliders;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> buttons;
};

// A component-level mouse event of the main mouse source at a point.
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<int> point, int clicks = 1);
} // namespace controls_test
