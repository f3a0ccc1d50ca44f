#pragma once

#include <juce_core/juce_core.h>

// SVG sources of the top bar's icons and the set menu's check mark (white on transparent,
// 20 x 20 view box; the check mark 16 x 12 in its own colour).
namespace topbaricons
{
const juce::String& browse();
const juce::String& play();
const juce::String& help();
const juce::String& settings();
const juce::String& checkMark();
} // namespace topbaricons
