/*
 * Builds a menu row with an optional icon and a label, and runs its click action when a press is
 * released without a drag. The row listens to the mouse events of its label and icon, so hover and
 * clicks on them count as on the row. The destructor detaches those listeners. A dot can be
 * painted over the children, just past the end of the text.
 */
#include "ui/editor/DropdownMenuItem.h"

#include "ui/editor/CustomLookAndFeel.h"

DropdownMenuItem::DropdownMenuItem (const juce::String& text, std::unique_ptr<juce::Drawable> iconToUse, std::function<void()> clickAction)
    : onClick (std::move (clickAction)), icon (std::move (iconToUse))
{
    label.setFont (CustomLookAndFeel::getRegularFont (16.0f));
    label.setText (text, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, juce::Colour (0xFF000000));

    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    label.setMouseCursor (juce::MouseCursor::ParentCursor);
    // The label forwards its mouse events, so a release over the text reaches mouseUp. The parent
    // cursor keeps the pointing hand showing over the text.
    label.addMouseListener (this, true);
    addAndMakeVisible (label);

    if (icon != nullptr)
    {
        // White parts of the icon are recoloured black to match the label's black text.
        icon->replaceColour (juce::Colours::white, juce::Colours::black);
        icon->addMouseListener (this, true);
        addAndMakeVisible (*icon);
    }
}

DropdownMenuItem::~DropdownMenuItem()
{
    label.removeMouseListener (this);
    if (icon != nullptr)
        icon->removeMouseListener (this);
}

void DropdownMenuItem::setBadgeVisible (bool shouldBeVisible)
{
    // Avoids a repaint when the state does not change.
    if (badgeVisible == shouldBeVisible)
        return;
    badgeVisible = shouldBeVisible;
    repaint();
}

void DropdownMenuItem::mouseEnter (const juce::MouseEvent&) { repaint(); }
void DropdownMenuItem::mouseExit (const juce::MouseEvent&) { repaint(); }

void DropdownMenuItem::mouseUp (const juce::MouseEvent& e)
{
    if (! e.mouseWasDraggedSinceMouseDown() && onClick)
    {
        // The action may close the menu and with it this row.
        auto action = onClick;
        action();
    }
}

void DropdownMenuItem::paint (juce::Graphics& g)
{
    // isMouseOver(true) counts the label and icon too, so the row stays highlighted while the
    // pointer is over them.
    g.fillAll (juce::Colour (isMouseOver (true) ? 0xFFD5DAE4u : 0xFFE1E4EAu));
}

juce::Rectangle<int> DropdownMenuItem::getBadgeBounds() const
{
    const auto font = label.getFont();
    // The dot follows the width of the drawn text, not the label's width. Its top sits at 40% of
    // the spare height: a 40-pixel row with a 16-pixel font gives 9.6, rounded to 10.
    const auto textWidth = (int) std::ceil (font.getStringWidthFloat (label.getText()));
    const auto y = juce::roundToInt (((float) getHeight() - font.getHeight()) * 0.4f);
    return { label.getX() + textWidth, y, juce::jmin (6, getWidth()), juce::jmin (6, getHeight()) };
}

void DropdownMenuItem::paintOverChildren (juce::Graphics& g)
{
    if (! badgeVisible)
        return;
    g.setColour (getLookAndFeel().findColour (badgeColourId));
    g.fillEllipse (getBadgeBounds().toFloat());
}

void DropdownMenuItem::resized()
{
    const auto w = getWidth(), h = getHeight();
    // Without an icon, the text starts 13 pixels in; with one, it starts 16 pixels past the icon's
    // right edge. Both are clamped to the row width so the label never gets a negative width.
    auto x = juce::jmin (w, 13);
    if (icon != nullptr)
    {
        const auto size = icon->getDrawableBounds().getSmallestIntegerContainer();
        icon->setTransformToFit (juce::Rectangle<float> ((float) size.getWidth(), (float) size.getHeight())
                                     .withCentre ({ 23.0f, (float) h / 2.0f }),
                                 juce::RectanglePlacement::centred);
        x = juce::jmin (w, icon->getBoundsInParent().getRight() + 16);
    }
    label.setBounds (x, 0, juce::jmax (0, w - x), h);
}
