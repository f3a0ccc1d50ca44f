/*
 * Tests the alert dialog's size, layout, message display and input handling by showing it for
 * real. `showAndInspect` first schedules a polling timer and then calls the blocking
 * `AlertDialog::show`. The timer fires inside show's nested modal loop and waits until the dialog
 * window has a peer. It then collects the dialog's child widgets into a `ShownAlert` and hands
 * them to a test lambda, which must dismiss the dialog so that `show` returns. Afterwards the
 * helper checks that the inspection ran and that no modal component is left.
 */
#include "support/TestEnvironment.h"
#include "ui/editor/AlertDialog.h"
#include "ui/editor/CustomLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
// Each pointer stays null when the dialog has no child of that type. The lambdas dereference them
// without checking.
struct ShownAlert
{
    juce::DialogWindow* window = nullptr;
    AlertDialog* dialog = nullptr;
    juce::TextEditor* message = nullptr;
    juce::TextButton* button = nullptr;
    juce::Label* title = nullptr;
};

// Shows an alert and, once it is up in the nested loop, hands it to `inspect`, which must
// dismiss it (or leave that to `show`'s caller failing by time-out).
void showAndInspect (const juce::String& message, std::function<void (ShownAlert&)> inspect)
{
    bool inspected = false;
    // The lambda captures `poll` and `inspected` by reference so it can reschedule itself. This
    // works because `show` blocks this stack frame until the dialog closes.
    std::function<void()> poll = [&]
    {
        // Index 0 is the topmost modal component, so the most recently shown window is the one
        // inspected.
        auto* window = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent (0));
        auto* dialog = window != nullptr ? dynamic_cast<AlertDialog*> (window->getContentComponent()) : nullptr;
        // The helper waits for a peer as well as the dialog, because the escape test sends mouse
        // and key events through the peer. It retries every 10 ms.
        if (dialog == nullptr || window->getPeer() == nullptr)
        {
            juce::Timer::callAfterDelay (10, poll);
            return;
        }

        ShownAlert shown { window, dialog };
        // Children are sorted by type; if there are two of one type, the later one is kept.
        for (auto* child : dialog->getChildren())
        {
            if (auto* e = dynamic_cast<juce::TextEditor*> (child))
                shown.message = e;
            else if (auto* b = dynamic_cast<juce::TextButton*> (child))
                shown.button = b;
            else if (auto* l = dynamic_cast<juce::Label*> (child))
                shown.title = l;
        }
        // The flag is set before `inspect` runs, so it proves the dialog was reached even if the
        // lambda's own checks fail.
        inspected = true;
        inspect (shown);
    };
    juce::Timer::callAfterDelay (10, poll);

    // This call runs a nested message loop and only returns once the dialog has been dismissed.
    AlertDialog::show ("Error", message, "OK");
    EXPECT_TRUE (inspected);
    // Zero modal components confirms that dismissal also took the window out of modal state.
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
}

// Sends one raw mouse event in peer coordinates. Down carries the left-button modifier and up
// carries none, and each event is stamped with the current time, so quick repeats at one spot
// count as a double click.
void mouse (juce::ComponentPeer& peer, juce::Point<float> position, bool down)
{
    peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position,
                           down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                           juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                           juce::Time::currentTimeMillis());
}
} // namespace

// The expected size is computed independently: the message is laid out in the regular 14 pt font
// with 1.5 line spacing.
TEST (AlertDialog, AOneLineMessageIs360WideAndOneLinePlus195Tall)
{
    const juce::String message ("Could not save the new download location.");
    juce::AttributedString oneLine;
    oneLine.append (message, CustomLookAndFeel::getRegularFont (14.0f));
    oneLine.setLineSpacing (1.5f);
    juce::TextLayout layout;
    // The very wide layout area confirms the message fits on one line. Its height is what the
    // expected size adds 195 to.
    layout.createLayout (oneLine, 1000.0f, 1.0e7f);
    ASSERT_EQ (layout.getNumLines(), 1);

    // For example, a layout height of 21.4 truncates to 21, so the expected size is 360 by 216.
    const auto expected = juce::Rectangle<int> (360, (int) layout.getHeight() + 195);
    EXPECT_EQ (AlertDialog::sizeForMessage (message), expected);

    showAndInspect (message, [&] (ShownAlert& alert)
    {
        // The window manager may add to the window; the dialog's layout follows its size.
        EXPECT_GE (alert.dialog->getWidth(), expected.getWidth());
        EXPECT_EQ (alert.title->getText(), "Error");
        // The title sits 30 px in from the top, left and right, and is 18 px tall.
        EXPECT_EQ (alert.title->getBounds(), juce::Rectangle<int> (30, 30, alert.dialog->getWidth() - 60, 18));
        EXPECT_EQ (alert.button->getButtonText(), "OK");
        // The button keeps a 30 px margin from the dialog's bottom and right edges.
        EXPECT_EQ (alert.button->getBottom(), alert.dialog->getHeight() - 30);
        EXPECT_EQ (alert.button->getRight(), alert.dialog->getWidth() - 30);
        EXPECT_EQ (alert.button->getHeight(), 48);
        // Clicking OK dismisses the dialog and ends show's loop.
        alert.button->triggerClick();
    });
}

// The messages range from one short line to 200 repeated words.
TEST (AlertDialog, EveryMessageShowsWhole)
{
    const auto folder = juce::String ("/root/.config/ORVEL/ORVEL Tessivane/Tessivane Content/a folder with a rather long name/and another one");
    const juce::String messages[] = {
        "Could not connect to server.",
        "Could not move 3 of 12 files. They are still in " + folder + ".",
        juce::String::repeatedString ("Could not move 3 of 12 files. They are still in " + folder + ". ", 4),
        juce::String::repeatedString ("word ", 200),
    };

    for (const auto& message : messages)
    {
        SCOPED_TRACE (message.substring (0, 60));
        showAndInspect (message, [&] (ShownAlert& alert)
        {
            // The text holder (all lines and the top indent) fits inside the editor's border.
            const auto border = alert.message->getBorder();
            // All of the text's height fits within the editor minus its border, so nothing is
            // hidden below the visible area.
            EXPECT_LE (alert.message->getTextHeight(), alert.message->getHeight() - border.getTopAndBottom());
            EXPECT_EQ (alert.message->getText(), message);
            alert.button->triggerClick();
        });
    }
}

TEST (AlertDialog, EscapeClosesItAndAClickOnTheTextSelectsNothing)
{
    showAndInspect ("Could not move 1 of 6 files. They are still in /tmp/somewhere.", [&] (ShownAlert& alert)
    {
        auto& peer = *alert.window->getPeer();
        const auto editorArea = alert.message->getScreenBounds().toFloat();
        const auto origin = alert.window->getScreenPosition().toFloat();
        // Screen points are converted to peer coordinates by subtracting the window's screen
        // position. The start point is 8 px into the editor and the end point is 200 across and 20
        // down.
        const auto start = editorArea.getTopLeft() + juce::Point<float> (8.0f, 8.0f) - origin;
        const auto end = editorArea.getTopLeft() + juce::Point<float> (200.0f, 20.0f) - origin;

        // A double click and a drag across the text.
        mouse (peer, start, true);
        mouse (peer, start, false);
        // The second press at the same spot completes a double click, and the press held while
        // moving makes the drag.
        mouse (peer, start, true);
        mouse (peer, end, true);
        mouse (peer, end, false);
        // Neither the double click nor the drag may leave any text highlighted.
        EXPECT_TRUE (alert.message->getHighlightedRegion().isEmpty());

        // Escape goes through the peer like a real key press. `showAndInspect` then confirms that
        // nothing modal remains.
        peer.handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    });
}
