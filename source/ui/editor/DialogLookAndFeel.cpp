#include "ui/editor/DialogLookAndFeel.h"

DialogLookAndFeel* DialogLookAndFeel::instance = nullptr;

DialogLookAndFeel::DialogLookAndFeel()
{
    setColour (juce::TextEditor::textColourId, juce::Colour (0xFF8E97A1));
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::Label::textColourId, juce::Colour (0xFF142838));
}

DialogLookAndFeel::~DialogLookAndFeel()
{
    if (instance == this)
        instance = nullptr;
}

DialogLookAndFeel* DialogLookAndFeel::getInstance()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (instance == nullptr)
        instance = new DialogLookAndFeel();
    return instance;
}
