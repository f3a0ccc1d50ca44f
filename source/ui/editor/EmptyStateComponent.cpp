/*
 * Builds a centred two-line message, a title over an underlined link, and calls onClick when a
 * press over the component or the link is released without a drag. EmptySpaceComponent takes no
 * clicks itself but leaves its children clickable.
 */
#include "ui/editor/EmptyStateComponent.h"

#include "ui/editor/CustomLookAndFeel.h"

namespace
{
constexpr int lineHeight = 30;

void setUpLabel (juce::Label& label, const juce::String& text, const juce::Font& font, juce::Colour colour)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (font);
    label.setColour (juce::Label::textColourId, colour);
    label.setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));
    label.setJustificationType (juce::Justification::centred);
}
} // namespace

EmptyStateComponent::EmptyStateComponent()
{
    setUpLabel (title, "It's a little quiet in here...", CustomLookAndFeel::getRegularFont (24.0f), juce::Colour (0xFFFFFFFF));
    setUpLabel (link, "Find a set that suits your mood",
                CustomLookAndFeel::getRegularUnderlinedFont (24.0f), juce::Colour (0xFF52F6FA));
    link.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Only the link forwards its mouse events here; the title does not listen.
    link.addMouseListener (this, true);

    addAndMakeVisible (title);
    addAndMakeVisible (link);
}

EmptyStateComponent::~EmptyStateComponent()
{
    link.removeMouseListener (this);
}

void EmptyStateComponent::mouseUp (const juce::MouseEvent& event)
{
    if (event.mouseWasDraggedSinceMouseDown())
        return;

    if (onClick)
        onClick();
}

void EmptyStateComponent::resized()
{
    // Each line is 30 pixels high, clipped to the component: at a height of 45 the title gets 30
    // and the link 15.
    const int t = juce::jmin (getHeight(), lineHeight);
    title.setBounds (0, 0, getWidth(), t);
    link.setBounds (0, t, getWidth(), juce::jmin (getHeight() - t, lineHeight));
}

EmptySpaceComponent::EmptySpaceComponent()
{
    setInterceptsMouseClicks (false, true);
}
