#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>

// The call-out box a selector opens, and whether it shows. Only the newest box may clear the
// shown state: an older box is deleted later, possibly while a newer one is open.
class SelectorPopup
{
public:
    // The owner is repainted whenever the shown state changes.
    explicit SelectorPopup (juce::Component& owner);

    // Starts a new popup: the returned action is for its content to run when it hides or goes.
    std::function<void()> begin();

    // Opens the content in a box without arrow at these screen bounds (the target is the owner's
    // screen area); the box lets the click that dismisses it through.
    juce::CallOutBox& open (std::unique_ptr<juce::Component> content, juce::Rectangle<int> target,
                            juce::Rectangle<int> bounds);

    // Closes the box this selector opened, if it is still open; nothing else.
    void close();

    bool isShown() const noexcept { return shown; }
    juce::CallOutBox* getBox() const { return box.getComponent(); }

    // Halves round up: roundToInt rounds them to even, which leaves the popup one pixel short of
    // the button's right edge for every other button position.
    static int halfUp (float v);

private:
    juce::Component& owner;
    bool shown = false;
    juce::Component::SafePointer<juce::CallOutBox> box;
    juce::uint32 generation = 0;

    JUCE_DECLARE_NON_COPYABLE (SelectorPopup)
};
