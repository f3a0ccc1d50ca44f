#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Small layout helpers shared by the full-view screens.
namespace screenlayout
{
// Puts a drawable's drawing into the area (its natural size there), keeping proportions.
void placeDrawable (juce::Drawable& drawable, juce::Rectangle<int> area);

// The larger of a quarter of the inner width and the text's width (rounded up) plus 30,
// measured in the look and feel's text button font for a button of the given height.
int textButtonWidth (juce::TextButton& button, int innerWidth, int buttonHeight);
} // namespace screenlayout
