#pragma once

#include "ui/editor/ColourIds.h"
#include "ui/editor/Resources.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// Common first base of the top bar's three icon buttons: their colour ids and their drawing.
class TopBarButton
{
public:
    enum ColourIds
    {
        backgroundColourId = colourids::TopBarButton::backgroundColourId,
        backgroundOverColourId = colourids::TopBarButton::backgroundOverColourId,
        backgroundDownColourId = colourids::TopBarButton::backgroundDownColourId,
        iconColourId = colourids::TopBarButton::iconColourId,
        iconOverColourId = colourids::TopBarButton::iconOverColourId,
        iconDownColourId = colourids::TopBarButton::iconDownColourId,
    };

    // One icon in the three colours of the button states.
    struct StateIcons
    {
        std::unique_ptr<juce::Drawable> normal, over, down;
        const juce::Drawable* forState (juce::Button::ButtonState state) const;
    };

    // Loads an icon three times, its white replaced by the state colours of `lookAndFeel`.
    static StateIcons loadIcons (resources::Icon icon, juce::LookAndFeel& lookAndFeel);

    static juce::Colour backgroundFor (juce::Button::ButtonState state, juce::LookAndFeel& lookAndFeel);

    // The 16 x 16 square centred in a button of this size.
    static juce::Rectangle<float> iconBox (float width, float height);

    static void drawIcon (juce::Graphics& g, const juce::Drawable* icon, juce::Rectangle<float> box);
};
