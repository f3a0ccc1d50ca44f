#pragma once

#include <juce_core/juce_core.h>
#include <string>

namespace samplekit
{
// One kit found by a scan of the kits folder.
struct SampleKitInfo
{
    std::string id;
    std::string name;
    int version = 1;
    juce::int64 lastModified = 0; // ms since 1970
};
} // namespace samplekit
