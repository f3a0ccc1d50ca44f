/*
 * Checks the editor's embedded artwork by rendering it into off-screen images and scanning their
 * pixels. Each icon from resources::allIcons must decode to a DrawableComposite whose content area
 * is its declared size, draw inside that canvas, and show whitish pixels that vanish once white is
 * replaced; the check mark and the offline icon get colour checks of their own. Further tests pin
 * the modifier-note table, the two bitmap pictures' sizes, and each logotype's letter count, taken
 * as runs of inked columns. The local render and hasPixel helpers are shared by the icon and
 * logotype tests.
 */
#include "support/TestEnvironment.h"
#include "ui/editor/Resources.h"

#include <gtest/gtest.h>

namespace
{
// The colours of every pixel the drawable paints when rendered at the given scale.
juce::Image render (const juce::Drawable& drawable, juce::Rectangle<int> size, float scale)
{
    // The size is scaled and then rounded, so a 16x16 icon at scale 4 gives a 64x64 image; the
    // final true clears it to transparent, so only what the drawable paints has any alpha.
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) size.getWidth() * scale),
                       juce::roundToInt ((float) size.getHeight() * scale), true);
    juce::Graphics g (image);
    // Full opacity and a pure scale transform map the drawable's own coordinates straight onto the
    // image, with its origin kept at the top-left.
    drawable.draw (g, 1.0f, juce::AffineTransform::scale (scale));
    return image;
}

// Scans row by row and stops at the first pixel the predicate accepts; an empty image yields
// false.
bool hasPixel (const juce::Image& image, const std::function<bool (juce::Colour)>& predicate)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (predicate (image.getPixelAt (x, y)))
                return true;
    return false;
}

// The alpha test keeps transparent background pixels from counting as white, whatever RGB values
// they hold.
bool isWhitish (juce::Colour c) { return c.getAlpha() > 0 && c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200; }
} // namespace

TEST (Resources, EveryIconDecodesAtItsSizeAndRecoloursCompletely)
{
    for (auto icon : resources::allIcons())
    {
        SCOPED_TRACE (resources::getName (icon));
        auto drawable = resources::getDrawable (icon);
        ASSERT_NE (drawable, nullptr);

        // The cast fails for any icon that decodes to another drawable type; the composite's
        // content area is the declared canvas compared next.
        auto* composite = dynamic_cast<juce::DrawableComposite*> (drawable.get());
        ASSERT_NE (composite, nullptr);
        const auto size = resources::getSize (icon);
        EXPECT_EQ (composite->getContentArea(), juce::Rectangle<float> (0, 0, (float) size.getWidth(), (float) size.getHeight()));

        // It draws something inside its canvas.
        const auto bounds = drawable->getDrawableBounds();
        EXPECT_FALSE (bounds.isEmpty());
        // Half a pixel of slack on each side admits antialiased edges on the canvas border, so a
        // 16-wide icon may reach from -0.5 to 16.5.
        EXPECT_TRUE (juce::Rectangle<float> (-0.5f, -0.5f, (float) size.getWidth() + 1.0f, (float) size.getHeight() + 1.0f).contains (bounds))
            << bounds.toString();

        // The check mark is dark rather than white, so it only needs an opaque pixel with little
        // red and skips the recolouring checks.
        if (icon == resources::Icon::checkMark)
        {
            EXPECT_TRUE (hasPixel (render (*drawable, size, 4.0f), [] (auto c) { return c.getAlpha() > 200 && c.getRed() < 0x30; }));
            continue;
        }

        // Rendering before recolouring proves the icon had white to begin with, so the later
        // absence of white shows that replaceColour changed it.
        EXPECT_TRUE (hasPixel (render (*drawable, size, 4.0f), isWhitish));
        drawable->replaceColour (juce::Colours::white, juce::Colour (0xFF40444A));
        // Both the native size and the enlarged rendering must be free of white.
        for (auto scale : { 1.0f, 4.0f })
            EXPECT_FALSE (hasPixel (render (*drawable, size, scale), isWhitish)) << "white left after recolouring at " << scale;

        // A strong red pixel must survive recolouring, showing that replaceColour swapped only
        // white.
        if (icon == resources::Icon::offline)
            EXPECT_TRUE (hasPixel (render (*drawable, size, 4.0f), [] (auto c) {
                return c.getAlpha() > 200 && c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() < 60;
            })) << "the red diagonal keeps its colour";
    }
}

TEST (Resources, ModifierNotesHaveTheirIconsAndOthersNone)
{
    // Note numbers paired with their expected icons; the notes checked below, neighbours and
    // extremes outside the table, must map to no icon.
    const std::pair<int, resources::Icon> expected[] = {
        { 49, resources::Icon::tapeStop }, { 51, resources::Icon::reverse }, { 54, resources::Icon::stutter8 },
        { 56, resources::Icon::stutter12 }, { 58, resources::Icon::stutter16 }, { 61, resources::Icon::doubleTime },
        { 63, resources::Icon::halfTime }, { 66, resources::Icon::octaveUp }, { 68, resources::Icon::octaveDown },
        { 70, resources::Icon::halfTimeOctaveDown }, { 73, resources::Icon::chaos },
    };
    for (auto [note, icon] : expected)
        EXPECT_EQ (resources::getModifierIcon (note), icon) << note;
    for (auto note : { 48, 50, 60, 72, 74, 0, 127 })
        EXPECT_FALSE (resources::getModifierIcon (note).has_value()) << note;
}

TEST (Resources, BothPicturesDecodeAtTheirSizes)
{
    const auto update = resources::updatePicture();
    ASSERT_TRUE (update.isValid());
    // Rectangle<int> (w, h) starts at 0,0, so this pins both the pixel size and a zero origin.
    EXPECT_EQ (update.getBounds(), juce::Rectangle<int> (494, 424));
    EXPECT_TRUE (update.hasAlphaChannel());
    EXPECT_EQ (update.getPixelAt (0, 0).getAlpha(), 0) << "transparent ground";

    const auto still = resources::onboardingStill();
    ASSERT_TRUE (still.isValid());
    EXPECT_EQ (still.getBounds(), juce::Rectangle<int> (1280, 720));
}

namespace
{
// Letters of a logotype: runs of inked columns, each letter standing apart from the next.
int countLetters (const juce::Image& image)
{
    // A letter is counted when an inked column follows an empty one or starts the image, so
    // letters must be parted by at least one column with no pixel above alpha 0x40.
    int runs = 0;
    bool inRun = false;
    for (int x = 0; x < image.getWidth(); ++x)
    {
        bool inked = false;
        for (int y = 0; y < image.getHeight() && ! inked; ++y)
            inked = image.getPixelAt (x, y).getAlpha() > 0x40;
        if (inked && ! inRun)
            ++runs;
        inRun = inked;
    }
    return runs;
}
} // namespace

// The header shows the maker's mark and the instrument's name side by side, each once:
// "ORVEL" in the large logotype, "TESSIVANE" in the small one.
TEST (Resources, LogotypesSpellTheMakerAndTheInstrumentOnceEach)
{
    const struct { resources::Icon icon; int letters; } cases[] {
        { resources::Icon::logoLarge, 5 },
        { resources::Icon::logoSmall, 9 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (resources::getName (c.icon));
        auto drawable = resources::getDrawable (c.icon);
        ASSERT_NE (drawable, nullptr);
        // Scale 4 spreads the gaps between letters over whole columns of pixels.
        const auto image = render (*drawable, resources::getSize (c.icon), 4.0f);
        EXPECT_EQ (countLetters (image), c.letters);

        // One line of letters, filling the logotype's height: no second, smaller line of text.
        int firstRow = image.getHeight(), lastRow = -1;
        // Records the first and last rows holding any inked pixel; the break leaves a row at its
        // first hit, since one is enough.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0x40)
                {
                    firstRow = juce::jmin (firstRow, y);
                    lastRow = y;
                    break;
                }
        // Integer arithmetic: for an image 80 rows high the inked span must exceed 60 rows.
        EXPECT_GT (lastRow - firstRow, image.getHeight() * 3 / 4);
    }
}
