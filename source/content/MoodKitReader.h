#pragma once

#include "content/MoodKit.h"
#include "content/MoodKitException.h"

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>
#include <memory>
#include <string>

namespace moodkit
{
// Prepares the embedded "Mood Kit Schema" once per process; safe from any thread.
void loadSchema();
const nlohmann::json& getSchemaDocument();

// Parse and validate against the schema; throw MoodKitException.
nlohmann::json readJson (juce::InputStream& stream);
nlohmann::json readJson (const std::string& text);

bool validateMoodMetadata (const std::string& text, std::string& error);

std::unique_ptr<juce::InputStream> openMoodFileStream (const juce::File& file);

// The video frames named by "video" and its numbered successors that the archive holds.
std::vector<std::string> findVideoFrames (const std::string& video, juce::ZipFile& archive);

// Reads a mood from its open metadata stream and ".mood" stream; the record takes the
// mood stream. Throws MoodKitException.
MoodKit readMoodKit (juce::InputStream& metaStream, std::unique_ptr<juce::InputStream> moodStream, const juce::File& moodFile);
} // namespace moodkit
