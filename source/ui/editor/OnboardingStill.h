#pragma once

#include <juce_graphics/juce_graphics.h>

// The onboarding video's still (1280 x 720).
namespace onboardingstill
{
juce::Image load();
} // namespace onboardingstill
