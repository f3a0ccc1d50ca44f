/*
 * Static helpers the top bar's icon buttons share. loadIcons builds three copies of one icon
 * tinted for the normal, hover and down colours. forState and backgroundFor pick the icon and fill
 * colour for a button state. iconBox and drawIcon place the chosen icon in a centred 16-pixel
 * square.
 */
#include "ui/editor/TopBarButton.h"

const juce::Drawable* TopBarButton::StateIcons::forState (juce::Button::ButtonState state) const
{
    switch (state)
    {
        case juce::Button::buttonOver: return over.get();
        case juce::Button::buttonDown: return down.get();
        case juce::Button::buttonNormal:
        default: return normal.get();
    }
}

TopBarButton::StateIcons TopBarButton::loadIcons (resources::Icon icon, juce::LookAndFeel& lookAndFeel)
{
    auto load = [&] (int colourId)
    {
        auto drawable = resources::getDrawable (icon);
        // A drawable the resources do not return stays null in StateIcons, and drawIcon then skips
        // it.
        if (drawable != nullptr)
            drawable->replaceColour (juce::Colours::white, lookAndFeel.findColour (colourId));
        return drawable;
    };
    return { load (iconColourId), load (iconOverColourId), load (iconDownColourId) };
}

juce::Colour TopBarButton::backgroundFor (juce::Button::ButtonState state, juce::LookAndFeel& lookAndFeel)
{
    switch (state)
    {
        case juce::Button::buttonOver: return lookAndFeel.findColour (backgroundOverColourId);
        case juce::Button::buttonDown: return lookAndFeel.findColour (backgroundDownColourId);
        case juce::Button::buttonNormal:
        default: return lookAndFeel.findColour (backgroundColourId);
    }
}

juce::Rectangle<float> TopBarButton::iconBox (float width, float height)
{
    // In a 34 by 34 button the box starts at 9, 9; a button narrower than 16 gives a negative x.
    return { (width - 16.0f) / 2.0f, (height - 16.0f) / 2.0f, 16.0f, 16.0f };
}

void TopBarButton::drawIcon (juce::Graphics& g, const juce::Drawable* icon, juce::Rectangle<float> box)
{
    if (icon != nullptr && ! box.isEmpty())
        icon->drawWithin (g, box, juce::RectanglePlacement::centred, 1.0f);
}
