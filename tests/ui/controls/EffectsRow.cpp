/*
 * Binds each pad's X and Y sliders and power button, plus the output section's two knobs and power
 * button, to the processor's parameter tree. This is done through attachments held in two vectors,
 * and all five components are then sized to 169 × 135. mouseAt builds a synthetic left-button
 * event at a point for calling a component's mouse handlers directly.
 */
#include "EffectsRow.h"

namespace controls_test
{
// The output section is built from the processor. The four pads are built from their default
// member initialisers.
EffectsRow::EffectsRow (AudioPluginAudioProcessor& processor) : output (processor)
{
    auto& tree = processor.getParameterManager().getValueTreeState();
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    // Each attachment keeps its control and its parameter in sync both ways, and the vectors own
    // every attachment.
    const auto slider = [&] (const char* id, juce::Slider& s) { sliders.push_back (std::make_unique<SliderAttachment> (tree, id, s)); };
    const auto button = [&] (const char* id, juce::Button& b) { buttons.push_back (std::make_unique<ButtonAttachment> (tree, id, b)); };

    slider ("FilterX", filter.getXSlider());
    slider ("FilterY", filter.getYSlider());
    button ("FilterPower", filter.getPowerButton());
    slider ("LofiX", lofi.getXSlider());
    slider ("LofiY", lofi.getYSlider());
    button ("LofiPower", lofi.getPowerButton());
    slider ("ReverbX", reverb.getXSlider());
    slider ("ReverbY", reverb.getYSlider());
    button ("ReverbPower", reverb.getPowerButton());
    slider ("DelayX", delay.getXSlider());
    slider ("DelayY", delay.getYSlider());
    button ("DelayPower", delay.getPowerButton());
    slider ("FXMix", output.getFxMixSlider());
    button ("FXMixPower", output.getPowerButton());
    slider ("Output", output.getOutputSlider());

    // This size gives the 153 × 119 pad areas the tests compute with.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &filter, &lofi, &delay, &reverb, &output })
        c->setSize (169, 135);
}

EffectsRow::~EffectsRow()
{
    // The attachments go first, buttons before sliders, while the controls they refer to still
    // exist.
    buttons.clear();
    sliders.clear();
}

juce::MouseEvent mouseAt (juce::Component& component, juce::Point<int> point, int clicks)
{
    const auto now = juce::Time::getCurrentTime();
    // The left button always counts as held. The event component and the originator are the same
    // component, the mouse-down time and position equal the event's, and the event is never marked
    // as dragged.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), point.toFloat(),
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, point.toFloat(), now,
                             clicks, false);
}
} // namespace controls_test
