#include "ui/editor/BrowseButton.h"

#include "ui/editor/TopBarIconData.h"

namespace
{
TopBarButton::StateIcons load (const juce::String& svg, juce::LookAndFeel& lookAndFeel)
{
    return TopBarButton::loadIcons (svg.toRawUTF8(), svg.getNumBytesAsUTF8(), lookAndFeel);
}
} // namespace

BrowseButton::BrowseButton()
    : juce::DrawableButton ("Browse", juce::DrawableButton::ImageFitted),
      browseIcons (load (topbaricons::browse(), getLookAndFeel())),
      playIcons (load (topbaricons::play(), getLookAndFeel()))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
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
        g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 6.0f, 0.8f);
    }

    const auto box = iconBox (w, h);
    if (getToggleState())
        drawIcon (g, browseIcons.forState (state), box.reduced (2.0f));
    else
        drawIcon (g, playIcons.forState (state), box.reduced (4.0f));
}
