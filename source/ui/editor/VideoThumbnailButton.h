#pragma once

#include "ui/editor/ColourIds.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The onboarding video's still with a play symbol; its owner sets the click action.
class VideoThumbnailButton : public juce::ImageButton
{
public:
    enum ColourIds
    {
        backgroundColourId = colourids::VideoThumbnailButton::backgroundColourId,
        playIconColourId = colourids::VideoThumbnailButton::playIconColourId,
    };

    VideoThumbnailButton();

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // The play symbol's outline for a button of this size; empty below 44 x 54.
    static juce::Path playSymbol (float width, float height);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VideoThumbnailButton)
};
