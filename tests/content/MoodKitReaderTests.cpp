/*
 * Tests the reader that turns a mood's JSON metadata and its archive into a moodkit::MoodKit: id,
 * title, colours, location on disk, artwork and motion image streams, and the list of video
 * frames. Each test fills a MoodBuilder, writes it to a temporary folder and reads it back through
 * readMood, or collects the exception text through readError. Missing or unreadable archive pieces
 * are expected to give null streams rather than errors. Metadata that breaks the schema or cannot
 * be parsed is expected to throw, with a fixed prefix followed by the detail.
 */
#include "support/ContentBuilder.h"
#include "support/TestEnvironment.h"
#include "content/MoodKitReader.h"

#include <gtest/gtest.h>

using content_builder::MoodBuilder;

namespace
{
// Writes the builder's files first so both streams open on files that exist. The metadata stream
// is only borrowed, while ownership of the mood stream moves into readMoodKit.
moodkit::MoodKit readMood (const MoodBuilder& builder, const juce::File& folder)
{
    const auto moodFile = builder.write (folder);
    auto metaStream = moodkit::openMoodFileStream (builder.metaFile (folder));
    auto moodStream = moodkit::openMoodFileStream (moodFile);
    return moodkit::readMoodKit (*metaStream, std::move (moodStream), moodFile);
}

// Returns the MoodKitException text, or the sentinel "<loaded>" when reading succeeds; any other
// exception type escapes and fails the calling test.
std::string readError (const MoodBuilder& builder, const juce::File& folder)
{
    try
    {
        readMood (builder, folder);
    }
    catch (const moodkit::MoodKitException& e)
    {
        return e.what();
    }
    return "<loaded>";
}

// True only when a stream exists and JUCE can decode an image from it, so a null stream and
// undecodable bytes both count as failure.
bool decodes (std::unique_ptr<juce::InputStream> stream)
{
    return stream != nullptr && juce::ImageFileFormat::loadFrom (*stream).isValid();
}
} // namespace

TEST (MoodKitReader, ReadsTitleColoursAndPictures)
{
    const auto folder = testing_support::makeTempFolder ("mood");
    MoodBuilder builder ("m-1", "Dusk");
    builder.meta["colorPrimary"] = "ffc01045"; // lower case reads the same
    builder.meta["colorAccentAlt"] = "80102030";
    builder.metaTrailingNul = true;             // downloaded metadata ends with a zero byte

    const auto mood = readMood (builder, folder);
    EXPECT_EQ (mood.id, "m-1");
    EXPECT_EQ (mood.title, "Dusk");
    // The eight hex digits are read as AARRGGBB, so "ffc01045" becomes 0xFFC01045.
    EXPECT_EQ (mood.colorPrimary.getARGB(), 0xFFC01045u);
    // The accent is expected to carry the same value as the primary colour set above.
    EXPECT_EQ (mood.colorAccent.getARGB(), 0xFFC01045u);
    EXPECT_EQ (mood.colorKeys.getARGB(), 0xFFE0E0F0u);
    EXPECT_EQ (mood.colorKnobs.getARGB(), 0xFF8080C0u);
    // colorAccentAlt is optional. It is present because the test set it, and it keeps its own
    // alpha of 0x80. colorAlt was never set and stays empty.
    ASSERT_TRUE (mood.colorAccentAlt.has_value());
    EXPECT_EQ (mood.colorAccentAlt->getARGB(), 0x80102030u);
    EXPECT_FALSE (mood.colorAlt.has_value());
    EXPECT_EQ (mood.locationOnDisk, builder.moodFile (folder).getFullPathName().toStdString());
    // Metadata without a video field gives no frames.
    EXPECT_TRUE (mood.videoFrames.empty());
    EXPECT_TRUE (decodes (mood.createForegroundArtworkStream()));
    EXPECT_TRUE (decodes (mood.createBackgroundArtworkStream()));
    EXPECT_TRUE (decodes (mood.createMotionImageStream()));
}

TEST (MoodKitReader, MotionArchiveStoredOrDeflated)
{
    const auto folder = testing_support::makeTempFolder ("mood");
    // Compression level 0 stores the motion entry and 9 deflates it; the motion image must decode
    // either way.
    for (const int compression : { 0, 9 })
    {
        SCOPED_TRACE (compression);
        MoodBuilder builder;
        builder.setMotion (compression);
        EXPECT_TRUE (decodes (readMood (builder, folder).createMotionImageStream()));
    }
}

TEST (MoodKitReader, MissingPiecesAreNotErrors)
{
    const auto folder = testing_support::makeTempFolder ("mood");

    // Entry names must match exactly. Once the foreground artwork moves to a name ending in
    // ".png", it is not found, and the result is a null stream rather than an error.
    MoodBuilder renamed;
    renamed.entries["foreground-artwork.png"] = renamed.entries.at ("foreground-artwork");
    renamed.entries.erase ("foreground-artwork");
    renamed.entries.erase ("motion");
    auto mood = readMood (renamed, folder);
    EXPECT_EQ (mood.createForegroundArtworkStream(), nullptr);
    EXPECT_EQ (mood.createMotionImageStream(), nullptr);
    EXPECT_TRUE (decodes (mood.createBackgroundArtworkStream()));

    // Bytes that are not an archive still give a mood. Every archive-backed stream is null and no
    // frames are listed, yet the metadata's video name is kept as written.
    MoodBuilder notZip;
    notZip.archiveBytes = juce::MemoryBlock ("plain text, not an archive", 26);
    notZip.meta["video"] = "v_01.png";
    auto empty = readMood (notZip, folder);
    EXPECT_EQ (empty.createForegroundArtworkStream(), nullptr);
    EXPECT_EQ (empty.createMotionImageStream(), nullptr);
    EXPECT_TRUE (empty.videoFrames.empty());
    EXPECT_EQ (empty.video, "v_01.png");

    // With "id" removed from the metadata, the id is taken from the builder's name, which also
    // names the written files.
    MoodBuilder noId ("from-file-name");
    noId.meta.erase ("id");
    EXPECT_EQ (readMood (noId, folder).id, "from-file-name");
}

TEST (MoodKitReader, FrameRule)
{
    const auto folder = testing_support::makeTempFolder ("mood");
    // Each case gives the metadata's video name, the archive entries to add, and the frames the
    // reader should list, in order.
    struct Case
    {
        const char* video;
        std::vector<std::string> entries;
        std::vector<std::string> expected;
    };
    // Row by row, frames run on from the named one while the next number exists, so a gap (a_03
    // missing) ends the run. The counter may grow a digit (0999 to 1000), but a different prefix
    // or folder stops the match. A number with no leading zero, or a single digit, gives only the
    // named frame. A name without a number gives itself if present, and a name absent from the
    // archive gives nothing.
    const std::vector<Case> cases = {
        { "a_01.png", { "a_01.png", "a_02.png", "a_04.png" }, { "a_01.png", "a_02.png" } },
        { "a_01.png", { "a_02.png", "a_03.png" }, {} },
        { "v9_0099.png", { "v9_0099.png", "v9_0100.png", "v9_0101.png" }, { "v9_0099.png", "v9_0100.png", "v9_0101.png" } },
        { "img_0999.png", { "img_0999.png", "img_1000.png" }, { "img_0999.png", "img_1000.png" } },
        { "take12_007.jpg", { "take12_007.jpg", "take12_008.jpg", "take13_008.jpg" }, { "take12_007.jpg", "take12_008.jpg" } },
        { "frames/img_0001.png", { "frames/img_0001.png", "frames/img_0002.png", "img_0003.png" },
          { "frames/img_0001.png", "frames/img_0002.png" } },
        { "img_12.png", { "img_12.png", "img_13.png" }, { "img_12.png" } },
        { "img_0.png", { "img_0.png", "img_1.png" }, { "img_0.png" } },
        { "img.png", { "img.png" }, { "img.png" } },
        { "img.png", {}, {} },
        // Beyond 32 bits: one frame at most, no overflow.
        { "f_099999999999.png", { "f_099999999999.png", "f_100000000000.png" }, { "f_099999999999.png" } },
        { "f_02147483647.png", { "f_02147483647.png", "f_02147483648.png" }, { "f_02147483647.png" } },
        // A very long name is searched without recursion.
        { "very long name", { "x_01.png" }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.video);
        MoodBuilder builder;
        // The sentinel row puts a 300000-character run of '7's ahead of "x_01.png". Since that
        // name is not an entry, no frames are expected.
        builder.meta["video"] = std::string (c.video) == "very long name" ? std::string (300000, '7') + "x_01.png" : std::string (c.video);
        builder.addFrames (c.entries);
        const auto mood = readMood (builder, folder);
        EXPECT_EQ (mood.videoFrames, c.expected);
    }
}

TEST (MoodKitReader, MetadataFailures)
{
    const auto folder = testing_support::makeTempFolder ("mood");
    struct Case
    {
        const char* name;
        std::function<void (MoodBuilder&)> breakIt;
        std::string prefix;
    };
    // Each case breaks one field. Schema breaks and parse failures have different prefixes, while
    // a title or video of the wrong type is reported as an undefined internal error.
    const std::vector<Case> cases = {
        { "bad colour", [] (MoodBuilder& b) { b.meta["colorPrimary"] = "FFC0104"; }, "Mood JSON file is invalid: JSON validation failed: " },
        { "colour with a non-hex digit", [] (MoodBuilder& b) { b.meta["colorKeys"] = "FFC0104G"; }, "Mood JSON file is invalid: JSON validation failed: " },
        { "missing colour", [] (MoodBuilder& b) { b.meta.erase ("colorKnobs"); }, "Mood JSON file is invalid: JSON validation failed: " },
        { "colorAlt null", [] (MoodBuilder& b) { b.meta["colorAlt"] = nullptr; }, "Mood JSON file is invalid: JSON validation failed: " },
        { "name of the wrong type", [] (MoodBuilder& b) { b.meta["name"] = 5; }, "Mood JSON file is invalid: JSON validation failed: " },
        { "format 2", [] (MoodBuilder& b) { b.meta["format"] = 2; }, "Mood JSON file is invalid: JSON validation failed: " },
        { "not JSON", [] (MoodBuilder& b) { b.metaText = "title: x"; }, "Mood JSON file is invalid: Failed to parse JSON: " },
        { "colour of 200000 digits", [] (MoodBuilder& b) { b.meta["colorKeys"] = std::string (200000, 'F'); },
          "Mood JSON file is invalid: JSON validation failed: " },
        { "title of the wrong type", [] (MoodBuilder& b) { b.meta["title"] = 5; }, "Undefined internal error: " },
        { "video of the wrong type", [] (MoodBuilder& b) { b.meta["video"] = 3; }, "Undefined internal error: " },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MoodBuilder builder;
        c.breakIt (builder);
        const auto error = readError (builder, folder);
        // rfind from position 0 can only match at the start, which makes this a starts-with test;
        // the next check requires detail after the prefix.
        EXPECT_EQ (error.rfind (c.prefix, 0), 0u) << error;
        EXPECT_GT (error.size(), c.prefix.size());
    }
}

TEST (MoodKitReader, ValidateMoodMetadataHasNoFilePrefix)
{
    MoodBuilder builder;
    std::string error;
    // The builder's default metadata passes the schema when validated directly.
    EXPECT_TRUE (moodkit::validateMoodMetadata (builder.buildMetaText(), error));

    builder.meta["colorAccent"] = "red";
    EXPECT_FALSE (moodkit::validateMoodMetadata (builder.buildMetaText(), error));
    // Standalone validation reports the detail without the "Mood JSON file is invalid: " prefix
    // that reading a file adds.
    EXPECT_EQ (error.rfind ("JSON validation failed: ", 0), 0u) << error;
    // The schema document itself is reachable and carries its title.
    EXPECT_EQ (moodkit::getSchemaDocument().at ("title"), "Mood Kit Schema");
}
