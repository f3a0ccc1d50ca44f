/*
 * Paints the help button as a rounded rectangle with 6-pixel corners, filled in the colour for its
 * current state, with that state's help icon drawn inside; the icons are loaded once, at
 * construction.
 */
#include "ui/editor/HelpButton.h"

#include "ui/editor/Resources.h"

HelpButton::HelpButton()
    : MenuButton ("Help"),
      helpIcons (loadIcons (resources::Icon::help, getLookAndFeel()))
{
}

HelpButton::~HelpButton() = default;

void HelpButton::paintButton (juce::Graphics& g, bool, bool)
{
    auto& lf = getLookAndFeel();
    const auto state = getState();
    const auto w = (float) getWidth(), h = (float) getHeight();

    g.setColour (backgroundFor (state, lf));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);
    drawIcon (g, helpIcons.forState (state), iconBox (w, h));
}
