#pragma once

#include "content/MoodKit.h"

#include <juce_core/juce_core.h>

// The colours the library page hands over, as a mood record holding only its six colours.
class PageTheme
{
public:
    // The palette's colours, set at the start of every page load.
    static moodkit::MoodKit defaults();

    // The theme request's JSON: each of the six keys replaces its default; anything that does
    // not parse, or is not an object, leaves the defaults.
    static moodkit::MoodKit fromJson (const juce::String& json);

    // Every hexadecimal digit shifts in, everything else is skipped; the low 32 bits are ARGB.
    static juce::Colour readColour (const juce::var& value);
};
