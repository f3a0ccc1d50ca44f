/*
 * Draws the onboarding still over a rounded background, with a centred play triangle on top,
 * taking both colours from the look and feel through the two ColourIds. playSymbol is static, so
 * the shape can be computed for any size without a button.
 */
#include "ui/editor/VideoThumbnailButton.h"

#include "ui/editor/Resources.h"

VideoThumbnailButton::VideoThumbnailButton() : juce::ImageButton ("Onboarding")
{
    const juce::Colour overlay (0x99000000);
    // The still rescales with the button without keeping its proportions. A 0x99 alpha black
    // overlay (about 60%) is given for the normal, over and down states.
    setImages (false, true, false,
               resources::onboardingStill(), 1.0f, overlay,
               {}, 1.0f, overlay,
               {}, 1.0f, overlay,
               0.0f);
}

juce::Path VideoThumbnailButton::playSymbol (float w, float h)
{
    juce::Path triangle;
    // The triangle is 22 x 27 and centred. At the minimum 44 x 54 its points are (11, 13.5), (33,
    // 27) and (11, 40.5).
    if (w < 44.0f || h < 54.0f)
        return triangle;
    triangle.addTriangle ((w - 22.0f) / 2.0f, (h - 27.0f) / 2.0f,
                          (w + 22.0f) / 2.0f, h / 2.0f,
                          (w - 22.0f) / 2.0f, (h + 27.0f) / 2.0f);
    return triangle.createPathWithRoundedCorners (1.0f);
}

void VideoThumbnailButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto& lf = getLookAndFeel();
    const auto w = (float) getWidth(), h = (float) getHeight();

    // Painting goes background, then image, then symbol, so the play symbol always lies on top of
    // the darkened still.
    g.setColour (lf.findColour (backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);

    juce::ImageButton::paintButton (g, highlighted, down);

    const auto play = playSymbol (w, h);
    if (! play.isEmpty())
    {
        g.setColour (lf.findColour (playIconColourId));
        g.fillPath (play);
    }
}
