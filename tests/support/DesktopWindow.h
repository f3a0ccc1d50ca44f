#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace testing_support
{
// Puts a component on the desktop (needs a display and a window manager) and drives it with
// mouse events delivered through its window, as the windowing system would.
class DesktopWindow
{
public:
    // Sizes the component, puts it on the desktop at (x, y) and waits until it is showing.
    explicit DesktopWindow (juce::Component& content, juce::Point<int> position = { 100, 100 });
    ~DesktopWindow();

    bool isShowing() const;

    // Mouse events at a position inside the content (its own coordinates).
    void moveTo (juce::Point<float> position);
    void press (juce::Point<float> position);
    void release (juce::Point<float> position);
    void click (juce::Point<float> position);  // move, press, release
    void leave();                               // the pointer moves out of the window

    // Paints the whole content the way its window does and returns the pixels.
    juce::Image snapshot() const;

private:
    void send (juce::Point<float> position, juce::ModifierKeys mods);

    juce::Component& content;
    juce::int64 time;
};
} // namespace testing_support
