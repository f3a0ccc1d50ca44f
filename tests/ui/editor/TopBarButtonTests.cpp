/*
 * Renders top-bar buttons and the checkmark icon to images and checks where their ink lands.
 * render snapshots a component's local bounds, inkBounds boxes every pixel that differs from a
 * given ground colour inside an area, and sameImage compares two renders pixel by pixel.
 * Standalone buttons get the look-and-feel installed before they are drawn, while the settings and
 * help buttons come from a TopBarFixture's bar.
 */
#include "ui/editor/TopBarTestSupport.h"

#include "ui/editor/CheckmarkIcon.h"

#include <gtest/gtest.h>

using namespace topbar_testing;
using testing_support::pumpUntil;

namespace
{
juce::Image render (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), false);
}

// The box around every pixel that differs from the corner's colour.
juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Colour ground, juce::Rectangle<int> area = { 0, 0, 1 << 16, 1 << 16 })
{
    // The box starts empty and grows by union. If no pixel differs, it stays empty at the origin,
    // so the containment checks below fail rather than pass.
    juce::Rectangle<int> box;
    // Clipping keeps getPixelAt inside the image. For example, the default 65536-square area
    // becomes 34 by 34 for a button.
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) != ground)
                box = box.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : box.getUnion ({ x, y, 1, 1 });
    return box;
}

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    // Only a's size is walked, so callers compare renders of one component at one size.
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

TEST (TopBarButtons, IconsSitInTheirBoxesAndOnlyTheBrowseButtonHasAnOutline)
{
    installLookAndFeel();
    HelpButton help;
    help.setSize (34, 34);
    const auto helpInk = inkBounds (render (help), juce::Colours::transparentBlack);
    // A 16-pixel box centred in 34 starts at (34 - 16) / 2 = 9. The width floor rules out an icon
    // that shrank to a speck.
    EXPECT_TRUE (juce::Rectangle<int> (9, 9, 16, 16).contains (helpInk)) << helpInk.toString();
    EXPECT_GE (helpInk.getWidth(), 12);

    BrowseButton browse;
    browse.setSize (34, 34);
    browse.setToggleState (true, juce::dontSendNotification);
    auto image = render (browse);
    // A pixel on the left edge at mid-height can only come from the outline.
    EXPECT_GT (image.getPixelAt (0, 17).getAlpha(), 0); // the outline
    // Inside the outline only the icon is drawn.
    const juce::Rectangle<int> inside (3, 3, 28, 28);
    browse.setToggleState (false, juce::dontSendNotification);
    image = render (browse);
    const auto playInk = inkBounds (image, juce::Colours::transparentBlack, inside);
    // The play icon is centred in an 8-pixel box at (34 - 8) / 2 = 13, and the magnifier in a
    // 12-pixel box at (34 - 12) / 2 = 11.
    EXPECT_TRUE (juce::Rectangle<int> (13, 13, 8, 8).contains (playInk)) << playInk.toString();
    browse.setToggleState (true, juce::dontSendNotification);
    image = render (browse);
    const auto magnifierInk = inkBounds (image, juce::Colours::transparentBlack, inside);
    EXPECT_TRUE (juce::Rectangle<int> (11, 11, 12, 12).contains (magnifierInk)) << magnifierInk.toString();
    EXPECT_GT (magnifierInk.getWidth(), playInk.getWidth());

    // No dot due: the settings button draws like the help button, with its gear.
    TopBarFixture f;
    auto& settings = f.bar->getSettingsButton();
    // With a badge present, its dot would add ink and the gear check would mean nothing.
    ASSERT_TRUE (settings.getBadgeBounds().isEmpty());
    const auto gear = render (settings);
    // A transparent corner shows that no background is filled in the normal state.
    EXPECT_EQ (gear.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_TRUE (juce::Rectangle<int> (9, 9, 16, 16).contains (inkBounds (gear, juce::Colours::transparentBlack)));
}

TEST (TopBarButtons, PressedLookFollowsTheStateAndAKeyboardClickReleases)
{
    TopBarFixture f;
    auto& help = f.bar->getHelpButton();
    // The state is set directly, so the pressed look is checked without any mouse.
    help.setState (juce::Button::buttonDown);
    const auto down = render (help);
    EXPECT_EQ (down.getPixelAt (17, 2).getARGB(), 0xFFE1E4EAu);
    // Resetting the help button here keeps the later click on it starting from normal.
    help.setState (juce::Button::buttonNormal);

    // A click from code or the keyboard draws the button pressed for a moment, then releases.
    auto& browse = f.bar->getBrowseButton();
    const auto before = browse.getToggleState();
    browse.triggerClick();
    // The toggle and the release both land later on the message thread, so each is waited for in
    // turn.
    ASSERT_TRUE (pumpUntil ([&] { return browse.getToggleState() != before; }, 20000));
    EXPECT_TRUE (pumpUntil ([&] { return browse.getState() == juce::Button::buttonNormal; }, 20000));
    EXPECT_EQ (f.browseClicks, 1);

    help.triggerClick();
    ASSERT_TRUE (pumpUntil ([] { return findOpenCallOutBox() != nullptr; }, 20000));
    // While its call-out box is open, the help button stays drawn as pressed.
    EXPECT_EQ (help.getState(), juce::Button::buttonDown);
    findOpenCallOutBox()->dismiss();
    ASSERT_TRUE (pumpUntil ([] { return findOpenCallOutBox() == nullptr; }, 20000));
    // It returns to normal only after the box is gone.
    EXPECT_TRUE (pumpUntil ([&] { return help.getState() != juce::Button::buttonDown; }, 20000));
}

TEST (TopBarButtons, CheckmarkShowsATickOrACross)
{
    installLookAndFeel();
    CheckmarkIcon icon;
    icon.setSize (30, 30);
    const auto tick = render (icon);
    icon.setFailed (true);
    const auto cross = render (icon);
    EXPECT_FALSE (sameImage (tick, cross));
    // The top-centre pixel belongs to the mark in both shapes.
    EXPECT_NE (tick.getPixelAt (15, 4), cross.getPixelAt (15, 4)); // teal against dark red
    icon.setFailed (false);
    // Clearing the flag restores the exact tick render, so the failed state leaves no trace.
    EXPECT_TRUE (sameImage (render (icon), tick));
}
