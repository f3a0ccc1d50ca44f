/*
 * Shows an artist text with an optional profile link button below it. setArtist filters the URL
 * and toggles the link. resized scales the font with the width and splits the height between the
 * text and the link. paintButton draws the text in the top block.
 */
#include "ui/controls/ArtistDescription.h"

#include "ui/editor/BrowserOpener.h"
#include "ui/editor/CustomLookAndFeel.h"

ArtistDescription::ArtistDescription()
{
    link.setTextColour (linkColour);
    link.setFontHeight (fontHeight);
    link.setUnderlined (true);
    link.setButtonText ("Visit artist profile");
    link.onClick = [this] { openLink(); };
    addChildComponent (link);
}

ArtistDescription::~ArtistDescription() = default;

void ArtistDescription::openLink()
{
    if (urlText.isNotEmpty())
        BrowserOpener::open (urlText, nullptr, this);
}

void ArtistDescription::setArtist (const juce::String& newText, const juce::String& newUrl)
{
    // A URL the opener rejects becomes empty, so urlText, url and the link's visibility all agree
    // that there is no link.
    urlText = BrowserOpener::isOpenable (newUrl) ? newUrl : juce::String();
    url = urlText.isNotEmpty() ? juce::URL (urlText) : juce::URL();
    link.setVisible (urlText.isNotEmpty());
    text = newText;
    repaint();
}

void ArtistDescription::setLinkColour (juce::Colour colour)
{
    linkColour = colour;
    link.setTextColour (colour);
    link.repaint();
}

void ArtistDescription::setTextColour (juce::Colour colour)
{
    textColour = colour;
    repaint();
}

void ArtistDescription::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // Sizes scale from a 320 px design width: at 480 px wide, scale is 1.5 and the font height 24.
    scale = (float) w / 320.0f;
    fontHeight = scale * 16.0f;
    const auto textHeight = juce::jmin (h, 60);
    link.setBounds (0, textHeight, w, h - textHeight);
    link.setFontHeight (fontHeight);
    link.repaint();
}

void ArtistDescription::paintButton (juce::Graphics& g, bool, bool)
{
    g.setColour (textColour);
    g.setFont (CustomLookAndFeel::getRegularFont (fontHeight));
    g.drawFittedText (text, 0, 0, getWidth(), juce::jmin (getHeight(), 60), juce::Justification::topLeft, 4, 1.0f);
}
