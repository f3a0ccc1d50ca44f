/*
 * Runs the help panel. The show calls look up a title and text by id and repaint. The info button
 * and an invisible header button both flip the expanded flag and send one change message. paint
 * draws the title in a header at most 30 high with a chevron at the right, and draws the body text
 * below only while expanded.
 */
#include "ui/controls/OutputBusTooltip.h"

#include "ui/controls/HelpTexts.h"
#include "ui/editor/CustomLookAndFeel.h"

#include <cmath>
#include <map>

namespace
{
// The colour at a fraction alpha / 255 of its own opacity, exact for an opaque colour.
juce::Colour faded (juce::Colour colour, int alpha)
{
    // The alpha is scaled in integers: an opaque colour with 0xB2 keeps 178, and a colour at alpha
    // 128 gets 89.
    return colour.withAlpha ((juce::uint8) (colour.getAlpha() * alpha / 255));
}
} // namespace

OutputBusTooltip::OutputBusTooltip()
{
    addAndMakeVisible (infoButton);
    addAndMakeVisible (headerButton);
    // The header button is fully transparent yet still clickable, so the whole header strip
    // toggles the panel.
    headerButton.setAlpha (0.0f);

    infoButton.onClick = [this] { toggleExpanded(); };
    headerButton.onClick = [this] { toggleExpanded(); };
}

OutputBusTooltip::~OutputBusTooltip() = default;

void OutputBusTooltip::toggleExpanded()
{
    expanded = ! expanded;
    // The button state is set without notification, so it does not fire its own callbacks.
    infoButton.setToggleState (expanded, juce::dontSendNotification);
    sendChangeMessage();
    repaint();
}

void OutputBusTooltip::setTitle (const juce::String& newTitle)
{
    title = newTitle.toStdString();
    // A bare title clears any earlier description.
    text.clear();
    repaint();
}

void OutputBusTooltip::showFxHelp (const juce::String& sectionId)
{
    const auto id = sectionId.toStdString();
    title = helptexts::lookUp (helptexts::fxHelpTitles, id);
    text = helptexts::lookUp (helptexts::fxHelpTexts, id);
    repaint();
}

std::string OutputBusTooltip::modifierIdForNote (int midiNote)
{
    static const std::map<int, std::string> ids {
        { 49, "tapestop" }, { 51, "reverse" }, { 54, "stutter8" }, { 56, "stutter12" },
        { 58, "stutter16" }, { 61, "double" }, { 63, "half" }, { 66, "pitchup" },
        { 68, "pitchdown" }, { 70, "halfdown" }, { 73, "chaos" },
    };
    const auto found = ids.find (midiNote);
    // Only the eleven black-key notes from 49 to 73 have ids; any other note gives an empty
    // string.
    return found != ids.end() ? found->second : std::string();
}

void OutputBusTooltip::showModifierHelp (int midiNote)
{
    const auto id = modifierIdForNote (midiNote);
    title = helptexts::lookUp (helptexts::modifierHelpTitles, id);
    text = helptexts::lookUp (helptexts::modifierHelpTexts, id);
    repaint();
}

void OutputBusTooltip::showTopBarHelp (const std::string& elementId)
{
    // An id with no text entry keeps the help already shown and only repaints.
    if (helptexts::topBarHelpTexts.find (elementId) != helptexts::topBarHelpTexts.end())
    {
        title = helptexts::lookUp (helptexts::topBarHelpTitles, elementId);
        text = helptexts::lookUp (helptexts::topBarHelpTexts, elementId);
    }
    repaint();
}

void OutputBusTooltip::setTextColour (juce::Colour colour)
{
    // An unchanged colour skips the repaint.
    if (colour == ink)
        return;
    ink = colour;
    infoButton.setIconColour (colour);
    repaint();
}

void OutputBusTooltip::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto a = juce::jmax (w - 20, 0);
    const auto m = juce::jmin (a, 20);
    const auto b = juce::jlimit (10, 30, h);

    // For a 142 × 60 panel: a is 122, m is 20, b is 30. The info button sits at (7, 5) and the
    // header button covers (30, 5, 102, 20). Smaller sizes shift the 20-pixel icon by half the
    // shortfall.
    infoButton.setBounds (7 - ((20 - m) >> 1), 5 - ((30 - b) >> 1), 20, 20);
    headerButton.setBounds (m + 10, 5, a - m, b - 10);
    // Body text scales with width and is 9 points at 142 wide.
    textScale = (float) w / 142.0f;
}

void OutputBusTooltip::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto hh = juce::jmin (h, 30);
    const auto margin = (int) std::floor (0.08 * w);
    const auto mg = juce::jmin (w, margin);
    const auto textWidth = juce::jmax (w - mg - margin, 0);
    const auto gap = w - juce::jmin (w, 20);
    const auto t = juce::jmin (gap, 23);
    const auto titleWidth = gap - t;
    // For a 142 × 200 panel: margin 11, text 120 wide, title from x 29 (28 collapsed) and 99 wide,
    // chevron from x 120 to 128 around y 15.
    const auto cx = (float) ((juce::jmin (w, 20) - 8) / 2 + gap - 8);
    const auto yc = (float) ((hh - 4) / 2 + 2);
    const auto titleText = juce::String::fromUTF8 (title.c_str());

    juce::Path chevron;
    // Expanded, the panel draws the body text in up to 12 lines and a downward V. Collapsed, it
    // shows only the faded title and an upward chevron.
    if (expanded)
    {
        g.setColour (ink);
        g.setFont (CustomLookAndFeel::getMediumFont (12.0f));
        g.drawText (titleText, t + 6, 0, titleWidth, hh, juce::Justification::centredLeft, true);

        g.setFont (CustomLookAndFeel::getRegularFont (9.0f * textScale));
        g.setColour (faded (ink, 0xB2));
        g.drawFittedText (juce::String::fromUTF8 (text.c_str()), mg, hh, textWidth, h - hh,
                          juce::Justification::topLeft, 12, 1.0f);

        g.setColour (ink);
        chevron.startNewSubPath (cx, yc - 2.0f);
        chevron.lineTo (cx + 4.0f, yc + 2.0f);
        chevron.lineTo (cx + 8.0f, yc - 2.0f);
    }
    else
    {
        g.setColour (faded (ink, 0xBF));
        g.setFont (CustomLookAndFeel::getMediumFont (12.0f));
        g.drawText (titleText, t + 5, 0, titleWidth, hh, juce::Justification::centredLeft, true);

        chevron.startNewSubPath (cx, yc + 2.0f);
        chevron.lineTo (cx + 4.0f, yc - 2.0f);
        chevron.lineTo (cx + 8.0f, yc + 2.0f);
    }

    g.strokePath (chevron, juce::PathStrokeType (1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
