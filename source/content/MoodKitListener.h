#pragma once

#include "content/MoodKit.h"
#include "content/MoodKitInfo.h"

#include <string>
#include <vector>

namespace moodkit
{
// Follows the mood manager; every call arrives on the message thread.
class Listener
{
public:
    virtual ~Listener() = default;
    virtual void onActiveMoodKitLoading() {}
    virtual void onActiveMoodKitLoadFailed (const std::string& message) { juce::ignoreUnused (message); }
    // The mood stays valid for the call; keep MoodKitManager::getActiveMoodKit() to hold it longer.
    virtual void onActiveMoodKitLoaded (const MoodKit& mood) { juce::ignoreUnused (mood); }
    virtual void moodKitsScanned (const std::vector<MoodKitInfo>& moods) { juce::ignoreUnused (moods); }
};
} // namespace moodkit
