// One service reply through every reader the online tasks parse replies with: the set and mood
// records, a mood's set list, a set's mood id, the content versions document, the plug-in
// version file and the download length header.
#include "FuzzEnvironment.h"
#include "content/MoodKitReader.h"
#include "content/SampleKitReader.h"
#include "foundation/HttpDownload.h"
#include "foundation/JsonText.h"
#include "online/ContentUpdaterSubsystem.h"
#include "online/FetchKitMoodIdTask.h"
#include "online/FetchMoodKitsTask.h"
#include "online/VersionUpdater.h"

namespace
{
std::vector<samplekit::SampleKitInfo> installedKits;
std::vector<moodkit::MoodKitInfo> installedMoods;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::makeScratchHome();
    samplekit::loadSchemas();
    moodkit::loadSchema();
    for (const auto* id : { "kit-a", "kit-b", "0" })
    {
        samplekit::SampleKitInfo kit;
        kit.id = id;
        kit.version = 1;
        installedKits.push_back (kit);
        moodkit::MoodKitInfo mood;
        mood.id = id;
        mood.version = 2;
        installedMoods.push_back (mood);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string raw (reinterpret_cast<const char*> (data), size);
    // Reply bodies become text as the HTTP client and the version poller make it.
    juce::String text;
    JsonText::textFromUtf8 (data, size, text);

    std::string error;
    samplekit::validateKitMetadata (raw, error);
    moodkit::validateMoodMetadata (raw, error);

    juce::var body;
    if (JsonText::parse (text, body).wasOk())
    {
        juce::StringArray kitIds;
        FetchMoodKits::Task::readKitIds (body, kitIds);
        juce::String moodId;
        FetchKitMoodId::Task::readMoodId (body, moodId);
        ContentUpdaterSubsystem::findOutdated (body, installedKits, installedMoods);
    }

    VersionUpdater::readVersionFile (text);
    std::uint64_t length = 0;
    http::parseContentLength (text, length);
    return 0;
}
