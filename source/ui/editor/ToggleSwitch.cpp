/*
 * Paints the switch from its toggle state alone as two equal halves. The chosen half is filled
 * dark with light text; the other is a faint tint of the same dark, with dark text.
 */
#include "ui/editor/ToggleSwitch.h"

#include "ui/editor/CustomLookAndFeel.h"

ToggleSwitch::ToggleSwitch (juce::String left, juce::String right)
    : leftText (std::move (left)), rightText (std::move (right))
{
}

ToggleSwitch::~ToggleSwitch() = default;

void ToggleSwitch::paintButton (juce::Graphics& g, bool, bool)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const bool on = getToggleState();

    const juce::Rectangle<float> left (0.0f, 0.0f, w / 2.0f, h);
    const juce::Rectangle<float> right (w - w / 2.0f, 0.0f, w / 2.0f, h);

    const juce::Colour dark (0xFF10151E), light (0xFFE1E4EA);
    // The dark colour at alpha 0x1A, about 10%, for the half not chosen.
    const auto faint = dark.withAlpha ((juce::uint8) 0x1A);

    g.setColour (on ? dark : faint);
    g.fillRoundedRectangle (left, 2.0f);
    g.setColour (on ? faint : dark);
    g.fillRoundedRectangle (right, 2.0f);

    g.setFont (CustomLookAndFeel::getRegularFont (14.0f));
    g.setColour (on ? light : dark);
    // One line at a minimum scale of 1.0: text wider than its half is not squeezed but cut short.
    g.drawFittedText (leftText, left.toNearestInt(), juce::Justification::centred, 1, 1.0f);
    g.setColour (on ? dark : light);
    g.drawFittedText (rightText, right.toNearestInt(), juce::Justification::centred, 1, 1.0f);
}
