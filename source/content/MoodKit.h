#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace moodkit
{
// One mood: its title, colours and the open archive its pictures are read from.
// Move-only, since it owns the open ".mood" file.
struct MoodKit
{
    MoodKit() = default;
    MoodKit (MoodKit&&) = default;
    MoodKit& operator= (MoodKit&& other) noexcept;
    MoodKit (const MoodKit&) = delete;
    MoodKit& operator= (const MoodKit&) = delete;
    ~MoodKit();

    // New owned streams of the picture entries, or null when the entry is absent. The archive
    // reads one shared file stream: open entries from one thread at a time (the editor's).
    std::unique_ptr<juce::InputStream> createForegroundArtworkStream() const;
    std::unique_ptr<juce::InputStream> createBackgroundArtworkStream() const;
    std::unique_ptr<juce::InputStream> createMotionImageStream() const;

    std::string id;
    std::string title;
    std::string video;
    juce::Colour colorAccent { 0x00000000 };
    std::optional<juce::Colour> colorAccentAlt;
    juce::Colour colorPrimary { 0x00000000 };
    std::optional<juce::Colour> colorAlt;
    juce::Colour colorKnobs { 0x00000000 };
    juce::Colour colorKeys { 0x00000000 };
    std::string locationOnDisk;
    std::unique_ptr<juce::InputStream> fileStream;
    std::unique_ptr<juce::ZipFile> archive;       // reads fileStream, declared after it so it goes first
    std::unique_ptr<juce::ZipFile> motionArchive; // owns the stream of the "motion" entry
    std::vector<std::string> videoFrames;
};
} // namespace moodkit
