#pragma once

#include "ui/editor/SimpleButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The artist line of the play screen: up to four lines about the loaded set's artist and the
// link "Visit artist profile" under them. Text and link grow with the width.
class ArtistDescription : public juce::TextButton
{
public:
    ArtistDescription();
    ~ArtistDescription() override;

    // The link shows only for a URL the browser opener accepts (http or https); any other
    // counts as none, so a stale or unsafe link never shows.
    void setArtist (const juce::String& text, const juce::String& url);
    void setLinkColour (juce::Colour colour);
    void setTextColour (juce::Colour colour);

    const juce::String& getArtistText() const noexcept { return text; }
    const juce::URL& getUrl() const noexcept { return url; }
    SimpleButton& getLink() noexcept { return link; }
    float getFontHeight() const noexcept { return fontHeight; }
    juce::Colour getLinkColour() const noexcept { return linkColour; }
    juce::Colour getTextColour() const noexcept { return textColour; }

    void resized() override;

protected:
    // Drawn here rather than in paint(): Button::paint must run so a click does not leave
    // the button's repaint timer running.
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    void openLink();

    juce::String text;
    juce::URL url;
    juce::String urlText;
    SimpleButton link;
    juce::Colour linkColour { 0xFFFFFFFF };
    juce::Colour textColour { 0xFFFFFFFF };
    float scale = 1.0f;
    float fontHeight = 16.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArtistDescription)
};
