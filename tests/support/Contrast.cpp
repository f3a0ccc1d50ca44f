/*
 * WCAG 2 luminance and contrast: each sRGB channel is linearised and weighted, and alpha is
 * ignored. Example: channel 128 gives c ≈ 0.502, which linearises to ((0.557) / 1.055)^2.4 ≈
 * 0.216.
 */
#include "support/Contrast.h"

#include <cmath>

namespace testing_support
{
double relativeLuminance (juce::Colour colour)
{
    const auto linear = [] (juce::uint8 channel)
    {
        const auto c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear (colour.getRed()) + 0.7152 * linear (colour.getGreen()) + 0.0722 * linear (colour.getBlue());
}

double contrastRatio (juce::Colour a, juce::Colour b)
{
    const auto la = relativeLuminance (a), lb = relativeLuminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}
} // namespace testing_support
