/*
 * Declares a component whose one flag chooses between a tick and a cross. Its colour ids reuse the
 * shared colourids numbers, so whichever look-and-feel sets those ids decides its colours.
 */
#pragma once

#include "ui/editor/ColourIds.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A round badge with a tick, or a cross when something failed.
class CheckmarkIcon : public juce::Component
{
public:
    // Each id takes its number from colourids::CheckmarkIcon, so findColour returns whatever the
    // active look-and-feel set for that number.
    enum ColourIds
    {
        backgroundColourId = colourids::CheckmarkIcon::backgroundColourId,
        succeededColourId = colourids::CheckmarkIcon::succeededColourId,
        failedColourId = colourids::CheckmarkIcon::failedColourId,
        markColourId = colourids::CheckmarkIcon::markColourId,
    };

    CheckmarkIcon() = default;

    void setFailed (bool shouldShowFailure);
    bool isFailed() const { return failed; }

    void paint (juce::Graphics& g) override;

private:
    bool failed = false;
    // Stroke width of both mark lines in pixels; nothing here changes it.
    float lineThickness = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CheckmarkIcon)
};
