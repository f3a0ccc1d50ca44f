#include "ui/editor/OnboardingStill.h"

namespace onboardingstill
{
juce::Image load()
{
    // Drawn, not decoded, until the embedded picture is in.
    juce::Image still (juce::Image::RGB, 1280, 720, true);
    juce::Graphics g (still);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF28A2A2), 0.0f, 0.0f,
                                             juce::Colour (0xFF10151E), 1280.0f, 720.0f, false));
    g.fillAll();
    return still;
}
} // namespace onboardingstill
