#pragma once

#include "sampler/Key.h"

#include <juce_core/juce_core.h>
#include <optional>
#include <string>
#include <unordered_map>

namespace samplekit
{
// One loop of a kit, with its audio file's bytes as they sit in the archive.
struct Sample
{
    int id = 0;
    std::string name;
    juce::MemoryBlock audio;
    std::optional<double> bpm;
    std::optional<Key> key;
    std::optional<int> group;
    std::optional<float> gain;
};

// A loaded kit: owns everything by value, so copies are deep and independent of the files.
struct SampleKit
{
    std::string id;
    std::string moodId;
    int version = 0;
    std::string name;
    std::string artistDescription;
    std::string artistUrl;
    std::unordered_map<int, Sample> samples;
    std::optional<Key> key;
    std::string location;
    std::unordered_map<std::string, float> parameters;
};
} // namespace samplekit
