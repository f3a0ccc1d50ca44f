#pragma once

#include <juce_core/juce_core.h>

#include <map>

// The download folders and the saved download location as a process starting now finds them:
// what the content move tests compare before and after.
namespace testing_support
{
using Files = std::map<juce::String, juce::MemoryBlock>;

// Every file directly in the folder, by name; hidden ones (a move's staged copies) on request.
Files readFiles (const juce::File& folder, bool includeHidden);

// The names of the hidden files directly in the folder.
juce::StringArray hiddenFiles (const juce::File& folder);

// "downloadLocation" as the settings file on disk holds it, read by a fresh reader.
juce::String savedLocation();

// Writes "downloadLocation" to the settings file as another process would; false when it could not.
bool saveLocation (const juce::File& folder);
} // namespace testing_support
