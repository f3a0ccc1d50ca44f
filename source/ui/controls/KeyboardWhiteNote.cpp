/*
 * Draws one sample key as a rounded capsule inset from its component, with a note-name label child
 * laid over the capsule. setState records the held and hovered flags and repaints, and paint reads
 * the progress that setProgress stores. resized derives the shape from the scale, so a scale
 * change takes effect on the next resize.
 */
#include "ui/controls/KeyboardWhiteNote.h"

KeyboardWhiteNote::KeyboardWhiteNote (int n, int octaveNumForMiddleC)
    : note (n), label (n, octaveNumForMiddleC)
{
    addAndMakeVisible (label);
    // The drawing is cached as an image, and each repaint redraws that cache.
    setBufferedToImage (true);
}

void KeyboardWhiteNote::setState (bool down, bool over)
{
    const auto changed = down != isDown || over != isOver;
    isDown = down;
    isOver = over;

    // A held key redraws at every tick for its progress.
    if (changed || isDown)
        repaint();
}

void KeyboardWhiteNote::setColours (juce::Colour newLabelColour, juce::Colour newKeyColour)
{
    labelColour = newLabelColour;
    keyColour = newKeyColour;
    label.setColours (labelColour, keyColour);
    label.repaint();
    repaint();
}

void KeyboardWhiteNote::setScale (float s)
{
    // Its own scale is capped at 1, but the raw value goes to the label, which caps it again; s =
    // 0.5 gives a labelHeight of 5.5.
    scale = juce::jmin (s, 1.0f);
    labelHeight = 11.0f * scale;
    label.setScale (s);
}

void KeyboardWhiteNote::resized()
{
    // The inset b is half of 11 × scale on each side. At scale 1, a 40 × 100 component gives a
    // shape at x 5.5 that is 29 wide and 100 high; widths below 2b clamp to 0.
    const auto b = scale * 11.0f * 0.5f;
    shape = { b, 0.0f, juce::jmax ((float) getWidth() - 2.0f * b, 0.0f), juce::jmax ((float) getHeight(), 0.0f) };
    label.setBounds (shape.toNearestInt());
}

juce::Colour KeyboardWhiteNote::getFillColour() const noexcept
{
    // This replaces the key colour's own alpha: 0xE6 when held or hovered, 0xB8 otherwise.
    return keyColour.withAlpha ((juce::uint8) ((isDown || isOver) ? 0xE6 : 0xB8));
}

void KeyboardWhiteNote::paint (juce::Graphics& g)
{
    // A corner radius of half the width turns the rectangle into a capsule.
    const auto corner = shape.getWidth() * 0.5f;
    g.setColour (getFillColour());
    g.fillRoundedRectangle (shape, corner);

    if (isDown)
    {
        juce::Path capsule;
        capsule.addRoundedRectangle (shape, corner);
        juce::Graphics::ScopedSaveState saved (g);
        // Clipping to the capsule keeps the square-cornered progress fill inside the rounded ends.
        g.reduceClipRegion (capsule);

        const auto h = shape.getHeight();
        // The fill rises from the bottom with progress. With h 100 and progress 0.25, d is 75 and
        // the bottom 25 pixels fill. Progress 0 fills nothing, and above 1 d clamps to 0 so the
        // whole key fills.
        const auto d = juce::jmin (h, (1.0f - progress) * h);
        g.setColour (keyColour);
        g.fillRect (shape.withTop (shape.getY() + juce::jmax (d, 0.0f)));
    }
}
