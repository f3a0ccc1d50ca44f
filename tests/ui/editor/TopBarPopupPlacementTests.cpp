/*
 * Checks that each top-bar popup opens as a fixed-size call-out box whose right edge meets its
 * button's right edge and whose top lies eight pixels below the button. Each case clicks its
 * button, waits for a visible box and compares bounds, then dismisses it and waits until no box
 * remains before the next.
 */
#include "ui/editor/TopBarTestSupport.h"

#include <gtest/gtest.h>

using namespace topbar_testing;
using testing_support::pumpMessages;
using testing_support::pumpUntil;

TEST (TopBarSetList, PopupPlacementsAreRightAlignedEightPixelsBelowTheirButtons)
{
    makeDownloadFolder();
    // An even and an odd screen position: the key popup's formula has a half pixel in it.
    for (const int left : { 100, 101 })
    {
    SCOPED_TRACE (left);
    TopBarFixture f ({ left, 100, 681, 38 });
    auto& bar = *f.bar;
    struct Case
    {
        juce::Component* button;
        std::function<void()> open;
        int width, height;
    };
    const Case cases[] = {
        { &bar.getInstrumentComboBox(), [&] { click (bar.getInstrumentComboBox()); }, 210 + 42, 126 },
        { &bar.getKeyComboBox(), [&] { click (bar.getKeyComboBox()); }, 339, 276 },
        { &bar.getHelpButton(), [&] { click (bar.getHelpButton()); }, 208, 256 },
        { &bar.getSettingsButton(), [&] { click (bar.getSettingsButton()); }, 120, 84 },
    };
    for (const auto& c : cases)
    {
        c.open();
        ASSERT_TRUE (pumpUntil ([] { return findOpenCallOutBox() != nullptr; }, 20000));
        auto* box = findOpenCallOutBox();
        const auto button = c.button->getScreenBounds();
        // For example, a button ending at x 600 and y 130, opening the 120 by 84 settings popup,
        // expects a box at (480, 138).
        EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (button.getRight() - c.width, button.getBottom() + 8, c.width, c.height))
            << c.button->getName();
        box->dismiss();
        ASSERT_TRUE (pumpUntil (noCallOutBoxLeft, 20000));
    }
    }
}
