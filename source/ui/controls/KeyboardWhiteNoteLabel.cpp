/*
 * Paints a key's note name, fixed at construction, half transparent at the foot of an inset area,
 * and lets mouse clicks pass through.
 */
#include "ui/controls/KeyboardWhiteNoteLabel.h"

#include "ui/editor/CustomLookAndFeel.h"

#include <juce_audio_basics/juce_audio_basics.h>

KeyboardWhiteNoteLabel::KeyboardWhiteNoteLabel (int n, int octaveNumForMiddleC)
    : note (n),
      text (juce::MidiMessage::getMidiNoteName (n, true, true, octaveNumForMiddleC))
{
    setInterceptsMouseClicks (false, false);
    setBufferedToImage (true);
}

void KeyboardWhiteNoteLabel::setColours (juce::Colour first, juce::Colour second)
{
    colour = first;
    secondColour = second;
    repaint();
}

void KeyboardWhiteNoteLabel::setScale (float s)
{
    scale = juce::jmin (s, 1.0f);
    textHeight = 11.0f * scale;
}

void KeyboardWhiteNoteLabel::resized()
{
    // The inset is a third of the width on all four sides, truncated: width 29 gives 9, leaving an
    // area 11 wide.
    const auto i = (int) (0.33f * (float) getWidth());
    textArea = juce::Rectangle<int> (i, i, juce::jmax (getWidth() - 2 * i, 0), juce::jmax (getHeight() - 2 * i, 0)).toFloat();
}

void KeyboardWhiteNoteLabel::paint (juce::Graphics& g)
{
    if (text.isEmpty())
        return;

    g.setColour (colour.withAlpha ((juce::uint8) 0x80));
    g.setFont (CustomLookAndFeel::getMediumFont (textHeight));
    g.drawText (text, textArea, juce::Justification::centredBottom, false);
}
