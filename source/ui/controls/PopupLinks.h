#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The text links and two-sided switches the selectors' popups are built from.
namespace popuplinks
{
std::unique_ptr<juce::Button> makeLink (const juce::String& text, bool leftAligned);

// A switch showing two choices; toggle state on means the left choice.
std::unique_ptr<juce::Button> makeSwitch (const juce::String& leftText, const juce::String& rightText);
} // namespace popuplinks
