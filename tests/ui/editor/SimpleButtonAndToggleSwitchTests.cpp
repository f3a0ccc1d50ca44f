/*
 * Checks SimpleButton and ToggleSwitch as drawn and clicked inside a real desktop window, with
 * CustomLookAndFeel installed as the default for each test that paints. Mouse moves, presses and
 * releases go through DesktopWindow, and results are judged from window snapshots, either pixel
 * for pixel against a reference drawn with juce::Graphics, or with a small tolerance for
 * antialiased colours. The pointer position and pending repaints belong to the windowing system,
 * so some tests park the pointer or pump messages until the state settles.
 */
#include "support/DesktopWindow.h"
#include "support/TestEnvironment.h"
#include "ui/editor/CustomLookAndFeel.h"
#include "ui/editor/Resources.h"
#include "ui/editor/SimpleButton.h"
#include "ui/editor/ToggleSwitch.h"

#include <gtest/gtest.h>

using testing_support::DesktopWindow;
using testing_support::pumpUntil;

namespace
{
// Exact comparison: images with different bounds never match; otherwise every pixel must be equal,
// with no tolerance.
bool sameImages (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// Within rounding of premultiplied alpha.
bool near (juce::Colour a, juce::Colour b)
{
    // Alpha may differ by 1 and each colour channel by 3, enough for rounding at partially covered
    // pixels.
    return std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= 1 && std::abs ((int) a.getRed() - (int) b.getRed()) <= 3
           && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= 3 && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= 3;
}

// Installs the program's look and feel for the scope of a test.
struct InstalledLookAndFeel
{
    // The destructor resets the default to nullptr so no later component is left using this
    // destroyed look and feel.
    InstalledLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
    ~InstalledLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
    CustomLookAndFeel lookAndFeel;
};
} // namespace

TEST (SimpleButton, MouseClickRunsOnClickOnceAndLeavesTheButtonIdle)
{
    InstalledLookAndFeel installed;
    SimpleButton button;
    button.setButtonText ("Browse new sets");
    button.setSize (200, 24);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };

    DesktopWindow window (button);
    ASSERT_TRUE (window.isShowing());
    // Hovering shows the pointing hand cursor.
    EXPECT_EQ (button.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    window.moveTo ({ 20, 12 });
    EXPECT_EQ (button.getState(), juce::Button::buttonOver);
    // The state follows the pointer: over on move, down on press, back to over on release with one
    // click, and normal on leave.
    window.press ({ 20, 12 });
    EXPECT_EQ (button.getState(), juce::Button::buttonDown);
    window.release ({ 20, 12 });
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (button.getState(), juce::Button::buttonOver);
    window.leave();
    EXPECT_EQ (button.getState(), juce::Button::buttonNormal);

    // Waits a while to show there is no delayed second click or late state change.
    testing_support::pumpMessages (250);
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (button.getState(), juce::Button::buttonNormal);
}

TEST (SimpleButton, KeyboardOrAccessibilityClickIsNotLeftDrawnPressed)
{
    InstalledLookAndFeel installed;
    SimpleButton button;
    button.setButtonText ("Visit artist profile");
    button.setSize (200, 24);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };

    // The X pointer stays wherever an earlier test left it: over the button, the button would
    // rightly return to "over", not "normal". Park it in the screen's far corner.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        juce::Desktop::setMousePosition (display->totalArea.getBottomRight() - juce::Point<int> (2, 2));
    DesktopWindow window (button);
    ASSERT_TRUE (window.isShowing());

    // triggerClick takes the path a keyboard or accessibility action uses, not the mouse.
    button.triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return clicks == 1; }, 20000));
    // The button flashes down, then returns once its pressed state has been painted (the window
    // system may hold back an expose for a while: paint what is pending each turn).
    EXPECT_TRUE (pumpUntil ([&]
                            {
                                // Forcing pending repaints lets the button finish its pressed
                                // flash without waiting for an expose event from the window
                                // system.
                                if (auto* peer = button.getPeer())
                                    peer->performAnyPendingRepaintsNow();
                                return button.getState() == juce::Button::buttonNormal;
                            },
                            20000));
    EXPECT_EQ (clicks, 1);
}

TEST (SimpleButton, DrawsOnlyItsTextCutWithAnEllipsisAndNeverABackground)
{
    InstalledLookAndFeel installed;
    SimpleButton button;
    button.setButtonText ("View all downloaded sets");
    button.setSize (90, 24);
    // Both button colours are red and the toggle state is on, so any background fill would show up
    // as red.
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::red);
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colours::red);
    button.setToggleState (true, juce::dontSendNotification);

    DesktopWindow window (button);
    ASSERT_TRUE (window.isShowing());

    for (auto hovered : { false, true })
    {
        SCOPED_TRACE (hovered ? "hovered" : "idle");
        if (hovered)
            window.moveTo ({ 10, 12 });
        const auto image = window.snapshot();
        // Hovered text uses the same RGB with a lower alpha.
        const juce::Colour expectedColour = hovered ? juce::Colour (0xCC0C4BCE) : juce::Colour (0xFF0C4BCE);

        // Every pixel is transparent or the text colour (never the red button colours).
        bool anyText = false;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                if (c.getAlpha() == 0)
                    continue;
                anyText = true;
                // A pixel from the red fill would have red above blue, so this catches any
                // background.
                EXPECT_LE (c.getRed(), c.getBlue()) << x << "," << y;
            }
        EXPECT_TRUE (anyText);

        // The text is cut with an ellipsis in the regular font, not squeezed.
        juce::Image expected (juce::Image::ARGB, 90, 24, true);
        {
            juce::Graphics g (expected);
            g.setColour (expectedColour);
            g.setFont (CustomLookAndFeel::getRegularFont (14.0f));
            // With ellipsis enabled, the 24-character label cannot fit in 90 pixels and is cut
            // rather than scaled down; the button's snapshot must match this reference exactly.
            g.drawText ("View all downloaded sets", juce::Rectangle<float> (0, 0, 90, 24), juce::Justification::centredLeft, true);
        }
        EXPECT_TRUE (sameImages (image, expected));
    }
}

TEST (SimpleButton, UnderlinedTextKeepsTheEmbeddedFace)
{
    SimpleButton button;
    button.setFontHeight (13.0f);
    EXPECT_FALSE (button.getTextFont().isUnderlined());
    button.setUnderlined (true);
    const auto font = button.getTextFont();
    EXPECT_TRUE (font.isUnderlined());
    EXPECT_FALSE (font.isBold());
    EXPECT_FLOAT_EQ (font.getHeight(), 13.0f);
    // Underlining must not swap the face: the typeface pointer stays the embedded regular one, not
    // bold, at 13 pixels.
    EXPECT_EQ (font.getTypefacePtr().get(), resources::interRegular().get());
}

TEST (ToggleSwitch, OddWidthHalvesAndTheSameDrawingWhateverThePointer)
{
    InstalledLookAndFeel installed;
    ToggleSwitch toggle ("Sharp keys", "Flat keys");
    toggle.setSize (101, 24);
    // On means the left half is the chosen, dark one.
    toggle.setToggleState (true, juce::dontSendNotification);

    DesktopWindow window (toggle);
    ASSERT_TRUE (window.isShowing());

    const auto idle = window.snapshot();
    const juce::Colour dark (0xFF10151E), faint (0x1A10151E);
    // At 101 pixels wide each half is 50.5: columns 25 and 49 lie in the dark left fill, columns
    // 52 and 98 in the faint right fill.
    EXPECT_TRUE (near (idle.getPixelAt (25, 2), dark));
    EXPECT_TRUE (near (idle.getPixelAt (49, 2), dark));
    EXPECT_TRUE (near (idle.getPixelAt (52, 2), faint));
    EXPECT_TRUE (near (idle.getPixelAt (98, 2), faint));
    // Halves of 50.5: the middle column is shared by both fills.
    const auto middle = idle.getPixelAt (50, 2);
    EXPECT_FALSE (near (middle, dark));
    EXPECT_FALSE (near (middle, faint));

    // Hover and press must leave the drawing untouched; only the release changes the choice.
    window.moveTo ({ 25, 12 });
    EXPECT_TRUE (sameImages (window.snapshot(), idle)) << "hovered";
    window.press ({ 25, 12 });
    EXPECT_TRUE (sameImages (window.snapshot(), idle)) << "pressed";
    window.release ({ 25, 12 });
    EXPECT_FALSE (toggle.getToggleState());

    // Off: the right half is the chosen, dark one.
    const auto off = window.snapshot();
    EXPECT_TRUE (near (off.getPixelAt (25, 2), faint));
    EXPECT_TRUE (near (off.getPixelAt (75, 2), dark));
}

TEST (ToggleSwitch, AClickOnEitherHalfFlipsTheChoice)
{
    InstalledLookAndFeel installed;
    ToggleSwitch toggle ("Major", "Minor");
    toggle.setSize (101, 24);
    int changes = 0;
    toggle.onClick = [&] { ++changes; };

    DesktopWindow window (toggle);
    ASSERT_TRUE (window.isShowing());

    bool expected = false;
    // Clicks alternate between halves and also hit the middle column; each one flips the state
    // whichever half it lands on, so five clicks give five changes.
    for (auto x : { 10.0f, 90.0f, 90.0f, 10.0f, 50.0f })
    {
        window.click ({ x, 12.0f });
        expected = ! expected;
        EXPECT_EQ (toggle.getToggleState(), expected) << x;
    }
    EXPECT_EQ (changes, 5);
}
