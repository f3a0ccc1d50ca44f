#pragma once

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>
#include <map>
#include <optional>
#include <set>
#include <string>

// Writes kit and mood files for tests and for the demo library: valid by default, and every
// field is open so a test can break exactly one thing.
namespace content_builder
{
// One archive entry: its bytes and the compression level (0 stores it).
struct Entry
{
    juce::MemoryBlock data;
    int compression = 9;
};

// A ZIP archive of the given entries, in name order.
juce::MemoryBlock makeZip (const std::map<std::string, Entry>& entries);

// Sets the uncompressed size an entry declares in the archive's central directory, so an
// archive can claim an entry far larger than it holds. Returns false when the entry is absent.
bool setDeclaredSize (juce::MemoryBlock& zip, const std::string& entryName, juce::uint32 size);

// Musical material.
enum class LoopKind
{
    drums,
    hats,
    bass,
    chords,
    arpeggio,
    lead,
    pad,
    percussion
};

struct LoopRecipe
{
    LoopKind kind = LoopKind::chords;
    double bpm = 100.0;
    int bars = 1;
    int rootMidiNote = 57; // A3
    bool minor = true;
    int sampleRate = 22050;
    int variation = 0;
};

// A mono 16-bit WAV file holding the loop.
juce::MemoryBlock makeLoopWav (const LoopRecipe& recipe);

// A short mono 16-bit WAV of a sine, for tests that only need a decodable file.
juce::MemoryBlock makeTinyWav (double frequency = 440.0, int numSamples = 256, int sampleRate = 22050);

// A PNG of a diagonal two-colour gradient with a few soft circles.
juce::MemoryBlock makePng (int width, int height, juce::uint32 colourA, juce::uint32 colourB, int seed = 0);

//==============================================================================
class KitBuilder
{
public:
    // A valid kit: metadata with this id, 16 samples "loop01.wav" to "loop16.wav" with tiny
    // audio, the first sample in A minor, and two parameter values.
    explicit KitBuilder (std::string fileId = "kit-a", std::string name = "Kit A");

    std::string fileId;   // names the two files
    nlohmann::json meta;
    nlohmann::json samples;
    nlohmann::json parameters;
    std::map<std::string, Entry> audio;          // audio entries by name
    std::map<std::string, Entry> extraEntries;   // anything else to put in the archive
    bool includeSamplesJson = true;
    bool includeParametersJson = true;
    std::optional<std::string> samplesJsonText;     // replaces the document's text when set
    std::optional<std::string> parametersJsonText;
    std::optional<std::string> metaText;            // replaces the metadata's text when set
    bool metaTrailingNul = false;                   // as the download task writes it
    std::map<std::string, juce::uint32> declaredSizes; // entry name -> claimed size
    std::optional<juce::MemoryBlock> archiveBytes;     // replaces the archive when set (e.g. not a ZIP)

    std::string buildMetaText() const;
    juce::MemoryBlock buildArchive() const;

    juce::File metaFile (const juce::File& folder) const;
    juce::File kitFile (const juce::File& folder) const;

    // Writes "<fileId>.meta" and "<fileId>.kit" into the folder; returns the ".kit" file.
    juce::File write (const juce::File& folder) const;
};

//==============================================================================
class MoodBuilder
{
public:
    // A valid mood: metadata with this id and the four required colours; an archive with both
    // artworks, a stored "motion" archive holding "motion.png", and no video frames.
    explicit MoodBuilder (std::string fileId = "mood-a", std::string title = "Mood A");

    std::string fileId;
    nlohmann::json meta;
    std::map<std::string, Entry> entries;
    std::optional<std::string> metaText;
    std::optional<juce::MemoryBlock> archiveBytes; // replaces the archive when set (e.g. not a ZIP)
    bool metaTrailingNul = false;

    // Replaces the "motion" entry by a nested archive with "motion.png", stored or deflated.
    void setMotion (int compression);
    // Adds frame entries with these names (small PNGs).
    void addFrames (const std::vector<std::string>& names);

    std::string buildMetaText() const;
    juce::MemoryBlock buildArchive() const;

    juce::File metaFile (const juce::File& folder) const;
    juce::File moodFile (const juce::File& folder) const;

    juce::File write (const juce::File& folder) const;
};

//==============================================================================
// The demo library: a few complete kits with musical loops, their moods, artwork and demos.
struct DemoLibraryResult
{
    int kits = 0;
    int moods = 0;
    juce::int64 bytes = 0;
};

DemoLibraryResult writeDemoLibrary (const juce::File& folder);
} // namespace content_builder
