#include "ui/editor/AlertDialog.h"

#include "ui/editor/CustomLookAndFeel.h"
#include "ui/editor/DialogLookAndFeel.h"
#include "ui/editor/OwnedModalWindows.h"
#include "webview/ForeignWindowErrors.h"

#include <cmath>

namespace
{
constexpr int dialogWidth = 360;
constexpr int margin = 30;
constexpr int gap = 15;
constexpr int buttonHeight = 48;

constexpr int titleHeight = 18;
// Everything but the message: margins, title, the gaps around the message and the button.
constexpr int heightAroundMessage = 2 * margin + titleHeight + 2 * gap + buttonHeight;

// The message editor wraps inside its border (1 left, 3 right), its 4 px left indent and the
// 2 px it keeps free at the right.
constexpr int editorWrapInset = 1 + 3 + 4 + 2;
constexpr int messageWidth = dialogWidth - 2 * margin;
constexpr int messageWrapWidth = messageWidth - editorWrapInset;

void setUpMessageEditor (juce::TextEditor& editor, const juce::String& message)
{
    editor.setFont (CustomLookAndFeel::getRegularFont (14.0f));
    editor.applyFontToAllText (CustomLookAndFeel::getRegularFont (14.0f));
    editor.setMultiLine (true, true);
    editor.setReadOnly (true);
    editor.setLineSpacing (1.5f);
    // Sized to hold the whole text; a scroll bar would only narrow the lines and add more.
    editor.setScrollbarsShown (false);
    editor.setText (message, false);
}
} // namespace

AlertDialog::AlertDialog (const juce::String& title, const juce::String& message, const juce::String& buttonText)
{
    button.addListener (this);

    titleLabel.setFont (CustomLookAndFeel::getBoldFont (18.0f));
    titleLabel.setText (title, juce::dontSendNotification);
    addAndMakeVisible (titleLabel);

    auto* dialogLookAndFeel = DialogLookAndFeel::getInstance();
    const auto textColour = dialogLookAndFeel->findColour (juce::TextEditor::textColourId);
    setUpMessageEditor (messageEditor, message);
    messageEditor.applyColourToAllText (textColour);
    messageEditor.setColour (juce::TextEditor::textColourId, textColour);
    messageEditor.setInterceptsMouseClicks (false, false);
    messageEditor.setMouseCursor (juce::MouseCursor::NormalCursor);
    addAndMakeVisible (messageEditor);

    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xFFEEC300));
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xFFFFFFFF));
    button.setButtonText (buttonText);
    addAndMakeVisible (button);

    setLookAndFeel (dialogLookAndFeel);
    const auto size = sizeForMessage (message);
    setSize (size.getWidth(), size.getHeight());
}

AlertDialog::~AlertDialog()
{
    setLookAndFeel (nullptr);
}

juce::Rectangle<int> AlertDialog::sizeForMessage (const juce::String& message)
{
    juce::AttributedString text;
    text.append (message, CustomLookAndFeel::getRegularFont (14.0f));
    text.setLineSpacing (1.5f);
    text.setWordWrap (juce::AttributedString::byWord);

    // Measured at the width the message is wrapped at, not the dialog's.
    juce::TextLayout layout;
    layout.createLayout (text, (float) messageWrapWidth, 1.0e7f);
    const auto measured = (int) layout.getHeight() + 195;

    // The editor spaces its lines wider than the measured layout (1.5 times the font height
    // against 1.5 px more), so a text of many lines needs more room than that; a short one
    // keeps the measured size.
    juce::TextEditor editor;
    setUpMessageEditor (editor, message);
    editor.setSize (messageWidth, 100000);
    const auto border = editor.getBorder();
    const auto needed = editor.getTextHeight() + border.getTopAndBottom() + heightAroundMessage;

    return { dialogWidth, std::max (measured, needed) };
}

std::unique_ptr<AlertDialog> AlertDialog::create (const juce::String& title, const juce::String& message, const juce::String& buttonText)
{
    return std::unique_ptr<AlertDialog> (new AlertDialog (title, message, buttonText));
}

void AlertDialog::show (const juce::String& title, const juce::String& message, const juce::String& buttonText,
                        const juce::Component* opener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const ForeignWindowErrors::Scope xErrors; // a window of ours, with its own modal loop

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = {};
    options.dialogBackgroundColour = juce::Colour (0xFFFFFFFF);
    options.resizable = false;

    auto* dialog = new AlertDialog (title, message, buttonText);
    options.content.setOwned (dialog);

    // The window deletes itself when dismissed; it closes with the view that opened it.
    auto* window = options.launchAsync();
    if (window == nullptr)
        return;
    OwnedModalWindows::registerWindow (opener, *window, OwnedModalWindows::Closing::deleteWindow);
#if JUCE_MODAL_LOOPS_PERMITTED
    window->runModalLoop();
#endif
}

void AlertDialog::buttonClicked (juce::Button*)
{
    // Its own window: the topmost modal one may belong to another instance.
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
    {
        window->exitModalState (0);
        window->setVisible (false);
    }
}

void AlertDialog::resized()
{
    const auto contentWidth = std::max (0, getWidth() - 2 * margin);
    const auto contentHeight = std::max (0, getHeight() - 2 * margin);

    titleLabel.setBounds (margin, margin, contentWidth, std::min (titleHeight, contentHeight));

    const auto textWidth = (int) std::ceil (getLookAndFeel().getTextButtonFont (button, buttonHeight)
                                                .getStringWidthFloat (button.getButtonText()));
    const auto buttonWidth = std::min (contentWidth, textWidth + 30);
    const auto buttonY = margin + contentHeight - buttonHeight;
    button.setBounds (margin + contentWidth - buttonWidth, buttonY, buttonWidth, buttonHeight);

    const auto messageTop = titleLabel.getBottom() + gap;
    messageEditor.setBounds (margin, messageTop, contentWidth, std::max (0, buttonY - gap - messageTop));
}
