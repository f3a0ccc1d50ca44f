/*
 * Declares a sample key's label; the text comes from the note at construction, and setColours and
 * setScale change only how it paints.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The note name shown at the foot of a sample key.
class KeyboardWhiteNoteLabel : public juce::Component
{
public:
    KeyboardWhiteNoteLabel (int note, int octaveNumForMiddleC);

    void setColours (juce::Colour colour, juce::Colour secondColour);
    void setScale (float s);

    const juce::String& getText() const noexcept { return text; }
    float getTextHeight() const noexcept { return textHeight; }
    juce::Rectangle<float> getTextArea() const noexcept { return textArea; }
    juce::Colour getColour() const noexcept { return colour; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    int note;
    // This is 11 times the scale capped at 1, and setScale sets it.
    float textHeight = 11.0f;
    float scale = 1.0f;
    juce::String text;
    juce::Colour colour { 0xFF000000 };
    juce::Colour secondColour { 0xFFFFFFFF };
    // resized sets this area, and paint draws the text inside it.
    juce::Rectangle<float> textArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardWhiteNoteLabel)
};
