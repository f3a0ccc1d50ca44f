/*
 * Binds the X, Y and power controls of each pad, plus the output-bus controls, to parameters by
 * string id. It then adds the five columns and listens to their mouse events, so mouseEnter can
 * pass the hovered column's id to the output bus's help. resized splits the width into five equal
 * columns with gaps between them. The destructor removes the listeners and then releases the
 * bindings, newest first.
 */
#include "ui/editor/FXSectionComponent.h"

#include "processor/AudioPluginAudioProcessor.h"

#include <cmath>

namespace
{
// The gap between columns is floor(width / 30) - 16 pixels.
constexpr float gapDivisor = 30.0f;
constexpr int gapReduction = 16;
constexpr int numColumns = 5;
} // namespace

FXSectionComponent::FXSectionComponent (AudioPluginAudioProcessor& processor)
    : outputBus (processor)
{
    // Every id used below must exist in this tree for its attachment to bind.
    auto& tree = processor.getParameterManager().getValueTreeState();
    // Storing the attachments as shared_ptr<void> lets slider and button bindings share one
    // vector, and each still deletes as its own type.
    auto slider = [&] (const char* id, juce::Slider& control)
    { attachments.push_back (std::make_shared<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, id, control)); };
    auto button = [&] (const char* id, juce::Button& control)
    { attachments.push_back (std::make_shared<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, id, control)); };

    slider ("FilterX", filterPad.getXSlider());
    slider ("FilterY", filterPad.getYSlider());
    button ("FilterPower", filterPad.getPowerButton());
    slider ("LofiX", lofiPad.getXSlider());
    slider ("LofiY", lofiPad.getYSlider());
    button ("LofiPower", lofiPad.getPowerButton());
    slider ("ReverbX", reverbPad.getXSlider());
    slider ("ReverbY", reverbPad.getYSlider());
    button ("ReverbPower", reverbPad.getPowerButton());
    slider ("DelayX", delayPad.getXSlider());
    slider ("DelayY", delayPad.getYSlider());
    button ("DelayPower", delayPad.getPowerButton());
    slider ("FXMix", outputBus.getFxMixSlider());
    button ("FXMixPower", outputBus.getPowerButton());
    slider ("Output", outputBus.getOutputSlider());

    addAndMakeVisible (filterPad);
    addAndMakeVisible (lofiPad);
    addAndMakeVisible (delayPad);
    addAndMakeVisible (reverbPad);
    addAndMakeVisible (outputBus);

    // The section's own background lets presses through to the play screen.
    setInterceptsMouseClicks (false, true);
    // Clicking an effect control does not take keyboard focus.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);

    for (auto* child : { static_cast<juce::Component*> (&lofiPad), static_cast<juce::Component*> (&reverbPad),
                         static_cast<juce::Component*> (&filterPad), static_cast<juce::Component*> (&delayPad),
                         static_cast<juce::Component*> (&outputBus) })
        child->addMouseListener (this, false);
}

FXSectionComponent::~FXSectionComponent()
{
    for (auto* child : { static_cast<juce::Component*> (&lofiPad), static_cast<juce::Component*> (&reverbPad),
                         static_cast<juce::Component*> (&filterPad), static_cast<juce::Component*> (&delayPad),
                         static_cast<juce::Component*> (&outputBus) })
        child->removeMouseListener (this);

    // No attachment outlives its control: the last made goes first.
    while (! attachments.empty())
        attachments.pop_back();
}

void FXSectionComponent::setColours (juce::Colour a, juce::Colour b, juce::Colour c, juce::Colour d)
{
    // The output bus gets all four colours. The pads get accent, keys and knobs in that order, so
    // the primary colour reaches only the output bus.
    outputBus.setColours (a, b, c, d);
    for (auto* pad : { &lofiPad, &reverbPad, &delayPad })
        pad->setColours (a, d, c);
    filterPad.setColours (a, d, c);
}

void FXSectionComponent::mouseEnter (const juce::MouseEvent& event)
{
    // Only the five columns themselves report here (not their nested children).
    const auto* source = event.eventComponent;
    // Any other source keeps the previous id, and help is shown for it again.
    if (source == &filterPad)
        hoveredSectionId = "filter";
    else if (source == &lofiPad)
        hoveredSectionId = "lofi";
    else if (source == &reverbPad)
        hoveredSectionId = "reverb";
    else if (source == &delayPad)
        hoveredSectionId = "delay";
    else if (source == &outputBus)
        hoveredSectionId = "output";

    outputBus.showHelpFor (hoveredSectionId);
}

void FXSectionComponent::paint (juce::Graphics& g)
{
    // A fully transparent fill, so only the columns show.
    g.fillAll (juce::Colour (0x00000000));
}

void FXSectionComponent::resized()
{
    const int width = getWidth();
    // At a width of 1200: g = 40, gap = 24 and column = floor((1200 - 96) / 5) = 220, which puts
    // the columns at x = 0, 244, 488, 732 and 976.
    const int g = (int) std::floor ((float) width / gapDivisor);
    const int gap = g - gapReduction;
    const int column = (int) std::floor (((float) width - (float) gap * 4.0f) / (float) numColumns);

    int x = 0;
    for (auto* child : { static_cast<juce::Component*> (&filterPad), static_cast<juce::Component*> (&lofiPad),
                         static_cast<juce::Component*> (&reverbPad), static_cast<juce::Component*> (&delayPad),
                         static_cast<juce::Component*> (&outputBus) })
    {
        // Clamps each column and gap to the remaining width, so no child extends past the right
        // edge.
        const int w = juce::jmin (column, width - x);
        child->setBounds (x, 0, w, getHeight());
        x += w;
        x += juce::jmin (gap, width - x);
    }
}
