#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace editor_testing
{
// Puts a component on the (virtual) desktop for the lifetime of this object, so mouse events
// travel the real road: window peer, mouse source, hit test, component.
class OnDesktop
{
public:
    OnDesktop (juce::Component& component, juce::Rectangle<int> bounds);
    ~OnDesktop();

private:
    juce::Component& component;
};

// A press and release at a point of the target (its own coordinates); with dragBy, the mouse
// moves that far between press and release.
void click (juce::Component& target, juce::Point<int> position, juce::Point<int> dragBy = {});

// Moves the mouse (no button) to a point of the target.
void moveTo (juce::Component& target, juce::Point<int> position);
} // namespace editor_testing
