#pragma once

#include <juce_core/juce_core.h>
#include <string>

namespace moodkit
{
// One mood found by a scan of the moods folder.
struct MoodKitInfo
{
    std::string id;
    std::string title;
    int version = 1;
    juce::int64 lastModifiedMs = 0;
};
} // namespace moodkit
