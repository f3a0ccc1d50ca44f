#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The program's message box: a title, a message and one button, in a modal window.
class AlertDialog : public juce::Component,
                    private juce::Button::Listener
{
public:
    // Message thread only. Runs the dialog modally and returns once it was dismissed. With an
    // opener (a component of a view, or of a window that view opened) the alert closes with
    // that view.
    static void show (const juce::String& title, const juce::String& message, const juce::String& buttonText,
                      const juce::Component* opener = nullptr);

    // An alert that is not shown, for pictures of it; show() is the way to put one in front of the user.
    static std::unique_ptr<AlertDialog> create (const juce::String& title, const juce::String& message, const juce::String& buttonText);

    // Width and height the dialog takes for a message.
    static juce::Rectangle<int> sizeForMessage (const juce::String& message);

    ~AlertDialog() override;
    void resized() override;

private:
    AlertDialog (const juce::String& title, const juce::String& message, const juce::String& buttonText);
    void buttonClicked (juce::Button* button) override;

    juce::Label titleLabel;
    juce::TextEditor messageEditor;
    juce::TextButton button;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlertDialog)
};
