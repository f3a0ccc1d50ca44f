// A mood in the download folder: its metadata and its ".mood" archive through the mood reader.
// Input: see fuzzing::splitTwoParts (metadata, then archive).
#include "FuzzEnvironment.h"
#include "content/MoodKitReader.h"

namespace
{
juce::File moodFile;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    moodFile = fuzzing::makeScratchHome().getChildFile ("fuzzmood.mood");
    moodkit::loadSchema();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto parts = fuzzing::splitTwoParts (data, size);
    juce::MemoryInputStream meta (parts.first, parts.firstSize, false);
    auto mood = std::make_unique<juce::MemoryInputStream> (parts.second, parts.secondSize, false);
    try
    {
        const auto record = moodkit::readMoodKit (meta, std::move (mood), moodFile);
    }
    catch (const moodkit::MoodKitException&)
    {
    }
    return 0;
}
