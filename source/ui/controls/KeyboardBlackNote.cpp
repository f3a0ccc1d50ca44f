/*
 * Draws one round modifier key for the keyboard, with an optional icon from the resources. Two
 * copies of the icon are kept, one shown while idle and one while held. setState swaps which copy
 * is visible and recolours both, and repaints only when the held, hover or neighbour input calls
 * for it. resized computes the rounded shape and fits both icons into an inner area scaled by
 * setScale. The key and its icons ignore the mouse and are buffered to images.
 */
#include "ui/controls/KeyboardBlackNote.h"

#include "ui/editor/Resources.h"

std::unique_ptr<juce::Drawable> KeyboardBlackNote::createIcon (int note)
{
    // Notes without a modifier icon get a null drawable, and the key is then drawn without an
    // icon.
    if (const auto icon = resources::getModifierIcon (note))
        return resources::getDrawable (*icon);
    return {};
}

KeyboardBlackNote::KeyboardBlackNote (int n)
    : note (n),
      iconInset (n == 54 || n == 61 ? 2 : (n == 63 ? 3 : 0)),
      icon (createIcon (n))
{
    if (icon != nullptr)
    {
        pressedIcon = icon->createCopy();
        for (auto* drawable : { icon.get(), pressedIcon.get() })
        {
            addAndMakeVisible (drawable);
            drawable->setInterceptsMouseClicks (false, false);
            drawable->setBufferedToImage (true);
        }
        // Only the idle copy is visible until the key is first held.
        pressedIcon->setVisible (false);
    }

    setInterceptsMouseClicks (false, false);
    setBufferedToImage (true);
}

void KeyboardBlackNote::setColours (juce::Colour newKeyColour, juce::Colour newPressedColour)
{
    keyColour = newKeyColour;
    pressedColour = newPressedColour;
    repaint();
}

void KeyboardBlackNote::setState (bool down, bool over, bool neighbourHeld)
{
    if (down != isDown)
    {
        isDown = down;
        // Pressing recolours the icons from the idle colour to the held colour, and releasing
        // reverses it. This works only if the colour that is currently in the drawables is the one
        // being replaced.
        const auto from = juce::Colour (isDown ? idleIconColour : heldIconColour);
        const auto to = juce::Colour (isDown ? heldIconColour : idleIconColour);
        for (auto* drawable : { icon.get(), pressedIcon.get() })
        {
            if (drawable != nullptr)
            {
                drawable->replaceColour (from, to);
                drawable->repaint();
            }
        }
        if (icon != nullptr)
        {
            icon->setVisible (! isDown);
            pressedIcon->setVisible (isDown);
        }
        isOver = over;
        repaint();
    }
    else if (over != isOver)
    {
        isOver = over;
        repaint();
    }
    else if (neighbourHeld)
    {
        repaint();
    }
}

juce::Rectangle<float> KeyboardBlackNote::getIconArea() const noexcept
{
    // Each side is inset by a third of the shape plus the scaled extra inset. For example, a 40 px
    // wide shape with inset 2 and scale 1 gives insetX 15.2 and an icon width of 9.6.
    const auto insetX = (float) iconInset * scale + 0.33f * shape.getWidth();
    const auto insetY = (float) iconInset * scale + 0.33f * shape.getHeight();
    return { shape.getX() + insetX, shape.getY() + insetY,
             juce::jmax (shape.getWidth() - 2.0f * insetX, 0.0f),
             juce::jmax (shape.getHeight() - 2.0f * insetY, 0.0f) };
}

void KeyboardBlackNote::resized()
{
    // The shape is inset 5.5 px from every edge, and its size is clamped at zero.
    shape = { 5.5f, 5.5f, juce::jmax ((float) getWidth() - 11.0f, 0.0f), juce::jmax ((float) getHeight() - 11.0f, 0.0f) };

    const auto area = getIconArea();
    // Fitting into an empty area is skipped, and the icons keep their last transform.
    if (area.getWidth() > 0.0f && area.getHeight() > 0.0f)
        for (auto* drawable : { icon.get(), pressedIcon.get() })
            if (drawable != nullptr)
                drawable->setTransformToFit (area, juce::RectanglePlacement::centred);
}

void KeyboardBlackNote::paint (juce::Graphics& g)
{
    // A corner radius of half the width makes a pill or a circle.
    const auto corner = shape.getWidth() * 0.5f;
    g.setColour (isDown ? pressedColour : keyColour.withAlpha ((juce::uint8) 0xE0));
    g.fillRoundedRectangle (shape, corner);

    if (isOver && ! isDown)
    {
        g.setColour (pressedColour.withAlpha ((juce::uint8) 0x29));
        g.fillRoundedRectangle (shape, corner);
    }
}
