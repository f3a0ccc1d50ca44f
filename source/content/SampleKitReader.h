#pragma once

#include "content/SampleKit.h"
#include "content/SampleKitException.h"

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>
#include <memory>
#include <string>

namespace samplekit
{
// Upper bounds on what one kit may make the reader hold in memory. A loop is a few MB;
// anything beyond these is refused instead of read.
constexpr juce::int64 maxAudioEntryBytes = 128 * 1024 * 1024;
constexpr juce::int64 maxJsonBytes = 8 * 1024 * 1024;

// The three embedded schema documents.
enum class KitSchema
{
    metadata,
    samples,
    parameters
};

// The reader's working state for one kit: the open archive and its three documents.
struct KitArchive
{
    std::unique_ptr<juce::InputStream> metaStream;
    std::unique_ptr<juce::InputStream> kitStream;
    std::unique_ptr<juce::InputStream> archiveView; // kitStream up to its end record
    std::unique_ptr<juce::ZipFile> zip;
    nlohmann::json metadata;
    nlohmann::json samples;
    nlohmann::json parameters;
};

std::unique_ptr<juce::InputStream> openKitFileStream (const juce::File& file);

// Prepares the schema documents once per process; safe from any thread.
void loadSchemas();
const nlohmann::json& getSchemaDocument (KitSchema which);

// Parse and validate; throw SampleKitException with the reader's texts.
nlohmann::json readJson (juce::InputStream& input, KitSchema schema);
nlohmann::json readJson (const std::string& text, KitSchema schema);

// Checks metadata text the service sent; no lock, no file.
bool validateKitMetadata (const std::string& text, std::string& error);

// Fills out from the validated documents and the open archive.
void parseSampleKit (KitArchive& archive, const std::string& defaultId, SampleKit& out);

// The whole read from the two files to a record (both files must exist).
SampleKit readSampleKit (const juce::File& metaFile, const juce::File& kitFile);

// The kit's key table: a root and quality text as the samples document names them.
std::optional<Key> keyFromText (const nlohmann::json& root, const nlohmann::json& quality);
} // namespace samplekit
