/*
 * Paints the browse toggle as a rounded box filled by button state, with a faint outline in the
 * normal state. The icon box shows the magnifier when toggled on and the play icon when off, each
 * inset by its own margin.
 */
#include "ui/editor/BrowseButton.h"

#include "ui/editor/Resources.h"

BrowseButton::BrowseButton()
    : juce::DrawableButton ("Browse", juce::DrawableButton::ImageFitted),
      browseIcons (loadIcons (resources::Icon::magnifier, getLookAndFeel())),
      playIcons (loadIcons (resources::Icon::play, getLookAndFeel()))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Each click flips the toggle state, and that state chooses which icon is painted.
    setClickingTogglesState (true);
    setToggleState (false, juce::dontSendNotification);
}

BrowseButton::~BrowseButton() = default;

// Drawn here rather than in paint(), so juce::Button::paint keeps its bookkeeping.
void BrowseButton::paintButton (juce::Graphics& g, bool, bool)
{
    auto& lf = getLookAndFeel();
    const auto state = getState();
    const auto w = (float) getWidth(), h = (float) getHeight();

    g.setColour (backgroundFor (state, lf));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);

    if (state == buttonNormal)
    {
        g.setColour (juce::Colour (0x40FFFFFFu));
        // The half-pixel inset keeps the 0.8 px stroke inside the bounds, and the size is clamped
        // at 0 for very small buttons.
        g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 6.0f, 0.8f);
    }

    const auto box = iconBox (w, h);
    // The magnifier is inset 2 px and the play icon 4 px inside the same icon box.
    if (getToggleState())
        drawIcon (g, browseIcons.forState (state), box.reduced (2.0f));
    else
        drawIcon (g, playIcons.forState (state), box.reduced (4.0f));
}
