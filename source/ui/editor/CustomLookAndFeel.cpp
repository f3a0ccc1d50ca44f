#include "ui/editor/CustomLookAndFeel.h"

CustomLookAndFeel::CustomLookAndFeel()
{
    setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (0xFF10151E));
    setColour (juce::TooltipWindow::backgroundColourId, juce::Colour (0xFFFFFFFF));
    setColour (juce::TooltipWindow::textColourId, juce::Colour (0xFF142838));
    setColour (juce::TooltipWindow::outlineColourId, juce::Colour (0xFF000000));
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xFF435261));
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xFFFFFFFF));
    setColour (juce::Label::textColourId, juce::Colour (0xFFFFFFFF));
}

juce::Font CustomLookAndFeel::getRegularFont (float height) { return juce::Font (height, juce::Font::plain); }
juce::Font CustomLookAndFeel::getMediumFont (float height) { return juce::Font (height, juce::Font::plain); }
juce::Font CustomLookAndFeel::getBoldFont (float height) { return juce::Font (height, juce::Font::bold); }
