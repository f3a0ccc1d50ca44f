#pragma once

#include "ui/editor/ColourIds.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A one-pixel line across the middle of its band, between menu rows.
class HorizontalSeparator : public juce::Component
{
public:
    enum ColourIds
    {
        lineColourId = colourids::HorizontalSeparator::lineColourId,
    };

    HorizontalSeparator() = default;
    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HorizontalSeparator)
};
