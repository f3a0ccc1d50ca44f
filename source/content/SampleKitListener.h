#pragma once

#include "content/SampleKit.h"
#include "content/SampleKitInfo.h"

#include <string>
#include <vector>

namespace samplekit
{
// Follows the kit manager; every call arrives on the message thread.
class Listener
{
public:
    virtual ~Listener() = default;
    virtual void onActiveSampleKitLoading() {}
    virtual void onActiveSampleKitLoadFailed (const std::string& message) { juce::ignoreUnused (message); }
    // The kit stays valid for the call; keep SampleKitManager::getActiveKit() to hold it longer.
    virtual void onActiveSampleKitLoaded (const SampleKit& kit, bool applyParameters) { juce::ignoreUnused (kit, applyParameters); }
    virtual void sampleKitsScanned (const std::vector<SampleKitInfo>& kits) { juce::ignoreUnused (kits); }
    virtual void artworkReady() {}
};
} // namespace samplekit
