/*
 * Lays out the output panel inside an 8-pixel inset frame: the power toggle on a 13-pixel header,
 * the knob section below it, then the help panel. The help panel's change messages drive the
 * layout. changeListenerCallback compares the panel's expanded state with the last one seen, sets
 * the knob section's share of the height and re-runs resized.
 */
#include "ui/controls/OutputBusComponent.h"

#include "ui/editor/CustomLookAndFeel.h"

OutputBusComponent::OutputBusComponent (AudioPluginAudioProcessor& processor)
    : middleSection (processor)
{
    addAndMakeVisible (middleSection);
    addAndMakeVisible (helpPanel);
    helpPanel.addChangeListener (this);

    addAndMakeVisible (powerButton);
    powerButton.onClick = [this] { repaint(); };
    // The toggle starts on without notifying, and a click only repaints this panel.
    powerButton.setToggleState (true, juce::dontSendNotification);
    powerButton.setLabel ("FX Mix");

    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

OutputBusComponent::~OutputBusComponent()
{
    helpPanel.removeChangeListener (this);
}

void OutputBusComponent::setColours (juce::Colour meterColour, juce::Colour secondColour, juce::Colour knobColour, juce::Colour foregroundColour)
{
    textColour = foregroundColour;
    frameColour = foregroundColour.withAlpha ((juce::uint8) 0x1A);
    powerButton.setColour (foregroundColour);
    helpPanel.setTextColour (foregroundColour);
    middleSection.setColours (meterColour, secondColour, knobColour, foregroundColour);
    powerButton.repaint();
    repaint();
}

void OutputBusComponent::showHelpFor (const std::string& sectionId)
{
    helpPanel.showFxHelp (juce::String (sectionId));
}

void OutputBusComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Change messages coalesce: two quick clicks arrive as one. The panel's own state is the
    // truth, so the layout never ends up inverted.
    const auto expanded = helpPanel.isExpanded();
    if (expanded == helpExpanded)
        return;

    helpExpanded = expanded;
    // When expanded, the knob section gets no height and the help panel takes all of it.
    middleFraction = helpExpanded ? 0.0f : 0.763f;
    resized();
}

void OutputBusComponent::resized()
{
    const auto fw = juce::jmax (getWidth() - 16, 0);
    const auto fh = juce::jmax (getHeight() - 16, 0);
    frame = { 8, 8, fw, fh };

    const auto hh = juce::jmin (fh, headerHeight);
    powerButton.setBounds (18, 18, fw, hh);

    auto rest = fh - hh;
    auto y = 8 + hh;
    if (helpExpanded)
    {
        const auto gap = juce::jmin (rest, 10);
        rest -= gap;
        y += gap;
    }

    // For a 200 × 300 panel, collapsed at the default 0.75: rest is 271, the knobs get 203 from y
    // 21 and help gets 68 from y 220. Expanded, a 10-pixel gap moves y to 31 and help gets all
    // 261.
    const auto mh = juce::jmin (rest, (int) ((float) rest * middleFraction));
    middleSection.setBounds (8, y, fw, mh);
    // Help starts 4 pixels above the knobs' bottom edge, so it overlaps them.
    helpPanel.setBounds (8, y + mh - 4, fw, rest - mh);
}

void OutputBusComponent::paint (juce::Graphics& g)
{
    g.setColour (frameColour);
    g.fillRoundedRectangle (frame.toFloat(), 8.0f);

    const juce::Rectangle<int> inner (frame.getX() + 10, frame.getY() + 10,
                                      juce::jmax (frame.getWidth() - 20, 0), juce::jmax (frame.getHeight() - 20, 0));
    g.setColour (textColour);
    g.setFont (CustomLookAndFeel::getMediumFont ((float) headerHeight));
    // The title is right-aligned in the right third of the frame's 10-pixel inner area and is at
    // most 13 high.
    const auto boxWidth = inner.getWidth() / 3;
    g.drawText ("Output", inner.getRight() - boxWidth, inner.getY(), boxWidth, juce::jmin (inner.getHeight(), 13),
                juce::Justification::centredRight, true);
}
