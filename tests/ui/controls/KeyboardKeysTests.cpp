/*
 * Tests the two key components on their own: KeyboardWhiteNote's inset shape, progress fill and
 * label scaling, and KeyboardBlackNote's shape, icon area, state fills and idle and held icons.
 * Each test builds a key, sets its bounds and colours, changes its state and then checks bounds or
 * pixels read from a component snapshot, so the results depend on how each key paints itself.
 */
#include "ui/controls/KeyboardBlackNote.h"
#include "ui/controls/KeyboardWhiteNote.h"

#include <gtest/gtest.h>

namespace
{
// Renders the whole local area into an image, so each pixel check sees the current state.
juce::Image snapshot (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds());
}
} // namespace

TEST (KeyboardWhiteNote, HeldKeysFillUpWithTheirProgress)
{
    // A 63 by 194 key keeps 5.5 pixels free on each side, so its shape is 52 wide.
    KeyboardWhiteNote key (48, 3);
    key.setColours (juce::Colours::black, juce::Colour (0xFFFF0000));
    key.setBounds (0, 0, 63, 194);
    EXPECT_EQ (key.getShape(), juce::Rectangle<float> (5.5f, 0.0f, 52.0f, 194.0f));

    const auto alphaAt = [&] (int y) { return snapshot (key).getPixelAt (10, y).getAlpha(); };

    // Alpha at x = 10 is compared exactly for idle, held, and held and filled.
    EXPECT_EQ (alphaAt (100), 0xB8); // idle

    key.setState (true, false);
    // The fill rises from the bottom by progress times height: a quarter of 194 is 48.5, so rows
    // from 145.5 down are filled; y = 154 is inside and y = 144 just outside.
    key.setProgress (0.25f);
    EXPECT_EQ (alphaAt (100), 0xE6);            // above the filled quarter
    EXPECT_EQ (alphaAt (194 - 40), 0xFF);       // inside it
    EXPECT_EQ (alphaAt (194 - 50), 0xE6);       // just above it (a quarter is 48.5)

    // Progress above 1 fills the whole height, and 0 fills nothing while the key stays held.
    key.setProgress (1.5f);
    EXPECT_EQ (alphaAt (40), 0xFF);
    key.setProgress (0.0f);
    EXPECT_EQ (alphaAt (194 - 40), 0xE6);

    // Hovered but not held: the held alpha, no fill.
    key.setProgress (0.25f);
    key.setState (false, true);
    EXPECT_EQ (alphaAt (194 - 40), 0xE6);
}

TEST (KeyboardWhiteNote, ScaleShrinksBelowOneOnly)
{
    KeyboardWhiteNote key (60, 3);
    // Note 60 is labelled C3.
    EXPECT_EQ (key.getLabel().getText(), "C3");

    // Scales above 1 act like 1, giving label height 11 and shape inset 5.5, while 0.5 halves both
    // to 5.5 and 2.75.
    key.setScale (1.5f);
    key.setBounds (0, 0, 63, 131);
    EXPECT_FLOAT_EQ (key.getLabelHeight(), 11.0f);
    EXPECT_FLOAT_EQ (key.getShape().getX(), 5.5f);
    // The label covers the shape's area rounded to whole pixels.
    EXPECT_EQ (key.getLabel().getBounds(), juce::Rectangle<int> (6, 0, 52, 131));
    EXPECT_EQ (key.getLabel().getTextArea(), juce::Rectangle<float> (17.0f, 17.0f, 18.0f, 97.0f));

    key.setScale (0.5f);
    key.setBounds (0, 0, 32, 66);
    EXPECT_FLOAT_EQ (key.getLabelHeight(), 5.5f);
    EXPECT_FLOAT_EQ (key.getLabel().getTextHeight(), 5.5f);
    EXPECT_FLOAT_EQ (key.getShape().getX(), 2.75f);
}

TEST (KeyboardBlackNote, ShapeAndIconAreaFollowTheInset)
{
    // At 63 by 63 every black key gets the same 52-pixel shape, but the side of the square icon
    // area differs by note.
    const std::pair<int, float> cases[] = { { 49, 17.68f }, { 54, 13.68f }, { 61, 13.68f }, { 63, 11.68f }, { 73, 17.68f } };
    for (const auto& [note, side] : cases)
    {
        KeyboardBlackNote key (note);
        key.setBounds (0, 0, 63, 63);
        EXPECT_EQ (key.getShape(), juce::Rectangle<float> (5.5f, 5.5f, 52.0f, 52.0f));
        EXPECT_NEAR (key.getIconArea().getWidth(), side, 1.0e-3f) << note;
        EXPECT_NEAR (key.getIconArea().getHeight(), side, 1.0e-3f) << note;
    }

    // At 8 by 8 the icon area comes out empty.
    KeyboardBlackNote tiny (49);
    tiny.setBounds (0, 0, 8, 8);
    EXPECT_TRUE (tiny.getIconArea().isEmpty());
}

TEST (KeyboardBlackNote, HeldAndHoveredFills)
{
    KeyboardBlackNote key (51);
    key.setColours (juce::Colour (0xFF0000FF), juce::Colour (0xFF00FF00));
    key.setBounds (0, 0, 63, 63);
    // The sampled pixel lies in the upper part of the shape.
    const auto at = [&] { return snapshot (key).getPixelAt (31, 12); };

    EXPECT_EQ (at().getAlpha(), 0xE0);
    EXPECT_GT (at().getBlue(), 0xD0);

    // Hover alone tints toward the second colour; held paints exactly that colour even while
    // hovered; clearing both leaves no green.
    key.setState (false, true, false);
    EXPECT_GT (at().getGreen(), 0x10); // the hover tint
    key.setState (true, true, false);
    EXPECT_EQ (at(), juce::Colour (0xFF00FF00));
    key.setState (false, false, false);
    EXPECT_EQ (at().getGreen(), 0);
}

TEST (KeyboardBlackNote, IconsTurnDarkWhileHeldAndWhiteAgain)
{
    const auto has = [] (juce::Drawable* d, juce::uint32 colour) {
        // Replacing a colour with itself reports whether the drawing holds it, and changes nothing.
        return d->replaceColour (juce::Colour (colour), juce::Colour (colour));
    };

    for (int note : { 49, 51, 54, 56, 58, 61, 63, 66, 68, 70, 73 })
    {
        SCOPED_TRACE (note);
        KeyboardBlackNote key (note);
        key.setBounds (0, 0, 63, 63);
        ASSERT_NE (key.getIcon(), nullptr);
        ASSERT_NE (key.getPressedIcon(), nullptr);
        // Each black key owns an idle icon drawn in idleIconColour and a pressed icon in
        // heldIconColour; holding shows the pressed one and hides the other.
        EXPECT_TRUE (has (key.getIcon(), KeyboardBlackNote::idleIconColour));
        EXPECT_TRUE (key.getIcon()->isVisible());
        EXPECT_FALSE (key.getPressedIcon()->isVisible());

        key.setState (true, false, false);
        EXPECT_TRUE (has (key.getPressedIcon(), KeyboardBlackNote::heldIconColour));
        EXPECT_FALSE (has (key.getPressedIcon(), KeyboardBlackNote::idleIconColour));
        EXPECT_TRUE (key.getPressedIcon()->isVisible());
        EXPECT_FALSE (key.getIcon()->isVisible());

        key.setState (false, false, false);
        EXPECT_TRUE (has (key.getIcon(), KeyboardBlackNote::idleIconColour));
        EXPECT_FALSE (has (key.getIcon(), KeyboardBlackNote::heldIconColour));
        EXPECT_TRUE (key.getIcon()->isVisible());

        // Fitted into the icon area, proportions kept.
        const auto area = key.getIconArea();
        // The icon's bounds after its transform must fit inside the icon area and share its
        // centre.
        const auto drawn = key.getIcon()->getDrawableBounds().transformedBy (key.getIcon()->getTransform());
        EXPECT_LE (drawn.getWidth(), area.getWidth() + 0.01f);
        EXPECT_LE (drawn.getHeight(), area.getHeight() + 0.01f);
        EXPECT_NEAR (drawn.getCentreX(), area.getCentreX(), 0.01f);
        EXPECT_NEAR (drawn.getCentreY(), area.getCentreY(), 0.01f);
    }

    // Note 50 is a white-key note, so no icon is created.
    KeyboardBlackNote none (50);
    EXPECT_EQ (none.getIcon(), nullptr);
}
