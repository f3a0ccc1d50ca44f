#pragma once

#include "ui/controls/KeyboardWhiteNoteLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A capsule-shaped sample key; fills up from the bottom with its loop's progress while held.
// Takes no mouse input: the keyboard does all hit testing.
class KeyboardWhiteNote : public juce::Component
{
public:
    KeyboardWhiteNote (int note, int octaveNumForMiddleC);

    void setProgress (float newProgress) { progress = newProgress; }
    void setState (bool down, bool over);
    void setColours (juce::Colour labelColour, juce::Colour keyColour);
    void setScale (float s);

    int getNote() const noexcept { return note; }
    bool isHeld() const noexcept { return isDown; }
    bool isHovered() const noexcept { return isOver; }
    float getProgress() const noexcept { return progress; }
    float getScale() const noexcept { return scale; }
    float getLabelHeight() const noexcept { return labelHeight; }
    juce::Rectangle<float> getShape() const noexcept { return shape; }
    juce::Colour getKeyColour() const noexcept { return keyColour; }
    // The fill colour of the capsule in the current state.
    juce::Colour getFillColour() const noexcept;
    const KeyboardWhiteNoteLabel& getLabel() const noexcept { return label; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    int note;
    bool isDown = false;
    bool isOver = false;
    float progress = 1.0f;
    float labelHeight = 11.0f;
    float scale = 1.0f;
    juce::Colour labelColour { 0 };
    juce::Colour keyColour { 0 };
    juce::Rectangle<float> shape;
    KeyboardWhiteNoteLabel label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardWhiteNote)
};
