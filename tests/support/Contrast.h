#pragma once

#include <juce_graphics/juce_graphics.h>

// Contrast of text against what lies behind it, as WCAG 2 measures it.
namespace testing_support
{
// The relative luminance of an opaque colour (sRGB), 0 for black to 1 for white.
double relativeLuminance (juce::Colour colour);

// (lighter + 0.05) / (darker + 0.05): 1 for equal colours, 21 for black on white.
double contrastRatio (juce::Colour a, juce::Colour b);
} // namespace testing_support
