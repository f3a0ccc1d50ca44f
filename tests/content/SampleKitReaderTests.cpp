/*
 * Tests samplekit::readSampleKit, which reads a kit's metadata file and archive into a SampleKit,
 * along with the key table, the standalone metadata validator and the bundled schemas. readKit
 * writes a KitBuilder to a temporary folder and reads both files back. readError instead returns
 * the SampleKitException text, or "<loaded>" on success. Failure cases pin exact texts for
 * structural problems and only prefixes for parse or schema failures, whose validator detail
 * varies.
 */
#include "support/ContentBuilder.h"
#include "support/TestEnvironment.h"
#include "content/SampleKitReader.h"

#include <gtest/gtest.h>

using content_builder::KitBuilder;

namespace
{
// Writes first, then reads from the metadata path and the kit file path the write produced.
samplekit::SampleKit readKit (const KitBuilder& builder, const juce::File& folder)
{
    const auto kitFile = builder.write (folder);
    return samplekit::readSampleKit (builder.metaFile (folder), kitFile);
}

// Any exception other than SampleKitException escapes and fails the test.
std::string readError (const KitBuilder& builder, const juce::File& folder)
{
    try
    {
        readKit (builder, folder);
    }
    catch (const samplekit::SampleKitException& e)
    {
        return e.what();
    }
    return "<loaded>";
}
} // namespace

TEST (SampleKitReader, ReadsEveryFieldOfAValidKit)
{
    const auto folder = testing_support::makeTempFolder ("kit");
    KitBuilder builder ("kit-x", "Night");
    builder.meta["moodId"] = "m-1";
    // A builder list index i appears in kit.samples under key i + 1, so list entry 1 is read back
    // below as samples.at(2).
    builder.samples["samples"][1]["bpm"] = 120.5;
    // A null bpm and a missing bpm both give an empty optional, while an untouched entry keeps its
    // bpm of 100.
    builder.samples["samples"][2]["bpm"] = nullptr;
    builder.samples["samples"][3].erase ("bpm");
    builder.samples["samples"][4]["group"] = 3;
    builder.samples["samples"][4]["gain"] = -6.5;
    builder.samples["samples"][5]["stretcher"] = "elastique";
    // A null name reads back as an empty string.
    builder.samples["samples"][6]["name"] = nullptr;

    const auto kit = readKit (builder, folder);
    EXPECT_EQ (kit.id, "kit-x");
    EXPECT_EQ (kit.name, "Night");
    EXPECT_EQ (kit.moodId, "m-1");
    EXPECT_EQ (kit.version, 1);
    EXPECT_EQ (kit.artistDescription, "An artist.");
    EXPECT_EQ (kit.artistUrl, "");
    EXPECT_EQ (kit.location, builder.kitFile (folder).getFullPathName().toStdString());
    ASSERT_EQ (kit.samples.size(), 16u);
    EXPECT_EQ (kit.samples.at (1).name, "Loop 1");
    EXPECT_EQ (kit.samples.at (1).bpm, 100.0);
    EXPECT_EQ (kit.samples.at (2).bpm, 120.5);
    EXPECT_FALSE (kit.samples.at (3).bpm.has_value());
    EXPECT_FALSE (kit.samples.at (4).bpm.has_value());
    EXPECT_EQ (kit.samples.at (5).group, 3);
    EXPECT_EQ (kit.samples.at (5).gain, -6.5f);
    EXPECT_FALSE (kit.samples.at (6).group.has_value());
    EXPECT_EQ (kit.samples.at (7).name, "");

    // The audio is the archive entry's bytes, untouched.
    const auto& expected = builder.audio.at ("loop03.wav").data;
    EXPECT_EQ (kit.samples.at (3).audio, expected);

    // Parameter values are read as floats and looked up by name.
    ASSERT_EQ (kit.parameters.size(), 2u);
    EXPECT_EQ (kit.parameters.at ("FilterX"), 25.0f);
    EXPECT_EQ (kit.parameters.at ("Output"), -6.0f);
}

TEST (SampleKitReader, IdFallsBackToTheKitFileName)
{
    const auto folder = testing_support::makeTempFolder ("kit");
    KitBuilder builder ("file-name");
    builder.meta.erase ("id");
    // With no id in the metadata, the id is the kit file's name.
    EXPECT_EQ (readKit (builder, folder).id, "file-name");

    // The schema wants a string: a null id is a broken file, not a missing one.
    KitBuilder nullId ("file-name");
    nullId.meta["id"] = nullptr;
    EXPECT_EQ (readError (nullId, folder).rfind ("Set JSON file is invalid: JSON validation failed: ", 0), 0u);

    KitBuilder notAGuid ("x");
    notAGuid.meta["id"] = "not a guid at all";
    // Any string id is kept as given; no particular form is required.
    EXPECT_EQ (readKit (notAGuid, folder).id, "not a guid at all");
}

TEST (SampleKitReader, MetadataWithATrailingZeroByteReads)
{
    const auto folder = testing_support::makeTempFolder ("kit");
    KitBuilder builder;
    builder.metaTrailingNul = true;
    EXPECT_EQ (readKit (builder, folder).name, "Kit A");
}

TEST (SampleKitReader, KeysFollowTheKeyTable)
{
    struct Case
    {
        const char* root;
        const char* quality;
        int packed; // 0: no key
    };
    // Each packed value is what toInt is expected to return. "H" is not a root and "dorian" is not
    // a quality, so both rows give no key.
    const Case cases[] = {
        { "A", "minor", 521 },          { "ASharpBFlat", "minor", 555 }, { "FSharpGFlat", "major", 277 },
        { "C", "major", 256 },          { "CSharpDFlat", "major", 2 | 32 | 256 },
        { "DSharpEFlat", "minor", 4 | 32 | 512 }, { "GSharpAFlat", "minor", 7 | 16 | 512 },
        { "B", "major", 11 | 256 },     { "H", "major", 0 }, { "C", "dorian", 0 },
    };
    for (const auto& c : cases)
    {
        const auto key = samplekit::keyFromText (c.root, c.quality);
        SCOPED_TRACE (std::string (c.root) + " " + c.quality);
        if (c.packed == 0)
            EXPECT_FALSE (key.has_value());
        else
        {
            ASSERT_TRUE (key.has_value());
            EXPECT_EQ (key->toInt(), c.packed);
        }
    }
    // A non-string root or a null quality also gives no key instead of throwing.
    EXPECT_FALSE (samplekit::keyFromText (5, "major").has_value());
    EXPECT_FALSE (samplekit::keyFromText ("C", nlohmann::json()).has_value());
}

TEST (SampleKitReader, KitKeyIsTheFirstRecognisedSampleKey)
{
    const auto folder = testing_support::makeTempFolder ("kit");
    KitBuilder builder;
    auto& list = builder.samples["samples"];
    list[0]["key"] = nullptr;
    list[1]["key"] = { { "root", "C" } }; // no quality: no key, no error
    // The first recognised key in list order, E major here, becomes the kit's key even though A
    // minor follows it.
    list[2]["key"] = { { "root", "E" }, { "quality", "major" } };
    list[3]["key"] = { { "root", "A" }, { "quality", "minor" } };

    const auto kit = readKit (builder, folder);
    ASSERT_TRUE (kit.key.has_value());
    EXPECT_EQ (kit.key->toInt(), 4 | 256);
    // Sample ids are list index plus one, so list entries 0 and 1 are samples 1 and 2, neither
    // with a usable key.
    EXPECT_FALSE (kit.samples.at (1).key.has_value());
    EXPECT_FALSE (kit.samples.at (2).key.has_value());
    EXPECT_EQ (kit.samples.at (4).key->toInt(), 521);

    KitBuilder keyless;
    keyless.samples["samples"][0]["key"] = nullptr;
    // With the first sample's key cleared, no sample has a recognised key, so the kit has none.
    EXPECT_FALSE (readKit (keyless, folder).key.has_value());
}

TEST (SampleKitReader, ReaderFailuresHaveTheirTexts)
{
    const auto folder = testing_support::makeTempFolder ("kit");
    struct Case
    {
        const char* name;
        std::function<void (KitBuilder&)> breakIt;
        std::string expected;
        bool prefixOnly;
    };

    // Exact texts are expected for archive problems and duplicates, and prefixes for parse and
    // schema failures. samples.json is looked up only at the archive's root, entry names are
    // matched case-sensitively, and the schema refuses an audio name that contains a folder.
    const std::vector<Case> cases = {
        { "format 2", [] (KitBuilder& b) { b.meta["format"] = 2; }, "Set JSON file is invalid: JSON validation failed: ", true },
        { "metadata not JSON", [] (KitBuilder& b) { b.metaText = "{ nope"; }, "Set JSON file is invalid: Failed to parse JSON: ", true },
        { "metadata without name", [] (KitBuilder& b) { b.meta.erase ("name"); }, "Set JSON file is invalid: JSON validation failed: ", true },
        { "samples.json in a folder",
          [] (KitBuilder& b)
          {
              b.includeSamplesJson = false;
              b.extraEntries["data/samples.json"] = { juce::MemoryBlock ("{}", 2), 9 };
          },
          "Samples JSON file is missing from sample set archive", false },
        { "entry name differs in case",
          [] (KitBuilder& b)
          {
              b.audio["Loop01.WAV"] = b.audio.at ("loop01.wav");
              b.audio.erase ("loop01.wav");
          },
          "File in sample set JSON is not present in archive: loop01.wav", false },
        { "key quality outside the schema",
          [] (KitBuilder& b) { b.samples["samples"][0]["key"] = { { "root", "C" }, { "quality", "dorian" } }; },
          "Samples JSON file is invalid: JSON validation failed: ", true },
        { "parameter without value object",
          [] (KitBuilder& b) { b.parameters["parameters"] = { { "FilterX", 20 } }; },
          "Parameters JSON file is invalid: JSON validation failed: ", true },
        { "parameters not JSON", [] (KitBuilder& b) { b.parametersJsonText = "[1,"; }, "Parameters JSON file is invalid: Failed to parse JSON: ", true },
        { "audio name with a folder",
          [] (KitBuilder& b) { b.samples["samples"][0]["audio"] = "sub/loop01.wav"; },
          "Samples JSON file is invalid: JSON validation failed: ", true },
        // Matched against the schema's pattern, a name this long would overflow the stack.
        { "audio name of 200000 characters",
          [] (KitBuilder& b) { b.samples["samples"][0]["audio"] = std::string (200000, 'a') + ".wav"; },
          "Samples JSON file is invalid: JSON validation failed: ", true },
        { "two ids of 3",
          [] (KitBuilder& b) { b.samples["samples"][6]["id"] = 3; },
          "Duplicate sample id: 3", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KitBuilder builder ("broken");
        c.breakIt (builder);
        const auto error = readError (builder, folder);
        if (c.prefixOnly)
        {
            EXPECT_EQ (error.rfind (c.expected, 0), 0u) << error;
            // Failing this means the validator's detail is missing after the prefix.
            EXPECT_GT (error.size(), c.expected.size()) << "the validator's detail follows";
        }
        else
        {
            EXPECT_EQ (error, c.expected);
        }
    }
}

TEST (SampleKitReader, ValidateKitMetadataReportsWithoutFilePrefix)
{
    std::string error;
    // version must be a number: the same object with "3" as a string fails.
    EXPECT_TRUE (samplekit::validateKitMetadata (R"({"name":"A","format":1,"version":3})", error));
    EXPECT_TRUE (error.empty());

    EXPECT_FALSE (samplekit::validateKitMetadata (R"({"name":"A","format":1,"version":"3"})", error));
    EXPECT_EQ (error.rfind ("JSON validation failed: ", 0), 0u) << error;

    // Unparseable text gets its own prefix, also without any file prefix.
    EXPECT_FALSE (samplekit::validateKitMetadata ("not json", error));
    EXPECT_EQ (error.rfind ("Failed to parse JSON: ", 0), 0u) << error;
}

TEST (SampleKitReader, SchemasCarryTheirTitles)
{
    // Each schema kind returns its own document, identified here by title for metadata and by $id
    // for samples and parameters.
    EXPECT_EQ (samplekit::getSchemaDocument (samplekit::KitSchema::metadata).at ("title"), "Sample Kit Schema");
    EXPECT_EQ (samplekit::getSchemaDocument (samplekit::KitSchema::samples).at ("$id"), "SampleKit_Samples");
    EXPECT_EQ (samplekit::getSchemaDocument (samplekit::KitSchema::parameters).at ("$id"), "SampleKit_Parameters");
}

TEST (SampleKitReader, TheArchiveEndsAtTheLastEndRecordInItsFinal64Kilobytes)
{
    const auto folder = testing_support::makeTempFolder ("kit");
    // One valid archive is built once and reused; each case copies it, optionally breaks it, and
    // appends junk.
    const auto archive = KitBuilder ("tail").buildArchive();
    const auto withTail = [&] (size_t junk, bool breakRecord)
    {
        KitBuilder builder ("tail");
        juce::MemoryBlock bytes (archive);
        // A ZIP end record without a comment is 22 bytes long, so in an unpadded archive its
        // signature starts 22 bytes from the end.
        if (breakRecord)
            bytes[bytes.getSize() - 22] = 'X'; // the end record's signature
        bytes.append (juce::String::repeatedString ("j", (int) junk).toRawUTF8(), junk);
        builder.archiveBytes = bytes;
        return readError (builder, folder);
    };

    // Trailing bytes up to the longest archive comment are still an archive.
    EXPECT_EQ (withTail (0, false), "<loaded>");
    // A ZIP comment holds at most 65535 bytes, so the end record is searched for only that far
    // back from the end.
    EXPECT_EQ (withTail (65535, false), "<loaded>");
    // Further back, or with no end record at all, it is no archive.
    EXPECT_EQ (withTail (65536, false), "Samples JSON file is missing from sample set archive");
    EXPECT_EQ (withTail (0, true), "Samples JSON file is missing from sample set archive");
}
