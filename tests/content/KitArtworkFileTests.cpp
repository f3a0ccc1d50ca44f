/*
 * Checks the artwork container that KitArtwork writes and reads. It is a RIFF file with an ARWK
 * form, an INFO chunk holding the format and image versions, and a DATA chunk holding the image
 * bytes, padded to an even length after a 60-byte header. build, u32 and putU32 let each test lay
 * out a file in memory and then change single fields at fixed offsets. The readers are then given
 * files that are short, mislabelled or carry sizes that overflow, and each must refuse with the
 * expected error code.
 */
#include "support/TestEnvironment.h"
#include "support/ContentBuilder.h"
#include "content/KitArtworkFile.h"

#include <gtest/gtest.h>

namespace
{
// Builds a file in memory. buildArtworkFile returns an error code that is false on success, so any
// refusal fails the calling test.
juce::MemoryBlock build (int version, const juce::MemoryBlock& bytes)
{
    juce::MemoryBlock out;
    EXPECT_FALSE (KitArtwork::buildArtworkFile (version, bytes.getData(), bytes.getSize(), out));
    return out;
}

// Reads a little-endian 32-bit field at a byte offset; the caller keeps offset + 4 within the
// block.
juce::uint32 u32 (const juce::MemoryBlock& b, size_t offset)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (b.getData()) + offset);
}

// Writes a 32-bit field lowest byte first, the same order u32 reads it back.
void putU32 (juce::MemoryBlock& b, size_t offset, juce::uint32 value)
{
    auto* p = static_cast<juce::uint8*> (b.getData()) + offset;
    for (int i = 0; i < 4; ++i)
        p[i] = (juce::uint8) (value >> (8 * i));
}
} // namespace

TEST (KitArtworkFile, LayoutAndRoundTrip)
{
    const juce::MemoryBlock five ("abcde", 5), four ("abcd", 4);

    // Five payload bytes give 60 header bytes + 5 + 1 pad byte = 66, and the RIFF size leaves out
    // the first 8 bytes, so it is 58.
    const auto odd = build (7, five);
    ASSERT_EQ (odd.getSize(), 66u);
    EXPECT_EQ (odd.toString().substring (0, 4), "RIFF");
    EXPECT_EQ (u32 (odd, 4), 58u);
    // The form type and the first chunk tag sit back to back from offset 8.
    EXPECT_EQ (juce::String (static_cast<const char*> (odd.getData()) + 8, 8), "ARWKINFO");
    EXPECT_EQ (u32 (odd, 16), 32u);
    EXPECT_EQ (u32 (odd, 20), 1u);
    EXPECT_EQ (u32 (odd, 24), 7u);
    EXPECT_EQ (u32 (odd, 28), 0u);
    EXPECT_EQ (u32 (odd, 36), 0xFFFFFFFFu);
    EXPECT_EQ (u32 (odd, 48), 0xFFFFFFFFu);
    // The DATA size records the unpadded length of 5, and the pad byte at offset 65 is zero.
    EXPECT_EQ (u32 (odd, 56), 5u);
    EXPECT_EQ (odd[65], 0);

    std::error_code error;
    int version = 0;
    const auto bytes = KitArtwork::parseArtworkFile (odd.getData(), odd.getSize(), error, version);
    EXPECT_FALSE (error);
    EXPECT_EQ (version, 7);
    EXPECT_EQ (bytes, five);

    // Four payload bytes need no padding: 60 + 4 = 64, and the RIFF size is 56.
    const auto even = build (3, four);
    EXPECT_EQ (even.getSize(), 64u);
    EXPECT_EQ (u32 (even, 4), 56u);
}

TEST (KitArtworkFile, WriteThenReadImageAndVersion)
{
    const auto folder = testing_support::makeTempFolder ("artwork");
    const auto file = folder.getChildFile ("nested/deeper/kit.artwork");
    const auto png = content_builder::makePng (12, 10, 0xff112233, 0xff445566);

    // writeArtworkFile creates the missing nested folders itself; a false result means success.
    EXPECT_FALSE (KitArtwork::writeArtworkFile (42, png.getData(), png.getSize(), file));
    std::error_code error;
    EXPECT_EQ (KitArtwork::readArtworkVersion (file, error), 42);
    EXPECT_FALSE (error);

    int version = -1;
    const auto image = KitArtwork::readArtworkImage (file, error, version);
    EXPECT_FALSE (error);
    EXPECT_EQ (version, 42);
    EXPECT_EQ (image.getWidth(), 12);
    EXPECT_EQ (image.getHeight(), 10);
}

TEST (KitArtworkFile, BuildAndWriteRefusals)
{
    const auto folder = testing_support::makeTempFolder ("artwork");
    const auto file = folder.getChildFile ("a.artwork");
    juce::MemoryBlock out;
    const char byte = 'x';

    // Both the in-memory writer and the file writer refuse empty data and a negative version, and
    // the file writer leaves nothing on disk.
    EXPECT_EQ (KitArtwork::buildArtworkFile (1, &byte, 0, out), KitArtwork::ErrorCode::EmptyImageData);
    EXPECT_EQ (KitArtwork::buildArtworkFile (-1, &byte, 1, out), KitArtwork::ErrorCode::InvalidImageVersion);
    EXPECT_EQ (KitArtwork::writeArtworkFile (1, &byte, 0, file), KitArtwork::ErrorCode::EmptyImageData);
    EXPECT_EQ (KitArtwork::writeArtworkFile (-1, &byte, 1, file), KitArtwork::ErrorCode::InvalidImageVersion);
    EXPECT_FALSE (file.exists());

    // A file where the folder should be.
    folder.getChildFile ("blocker").replaceWithText ("x");
    // A plain file named blocker stands where a parent folder is needed, so the folder cannot be
    // created.
    EXPECT_EQ (KitArtwork::writeArtworkFile (1, &byte, 1, folder.getChildFile ("blocker/a.artwork")),
               KitArtwork::ErrorCode::CouldNotCreateDirectory);
}

TEST (KitArtworkFile, ReadersRefuseBadFiles)
{
    const auto folder = testing_support::makeTempFolder ("artwork");
    const auto png = content_builder::makePng (4, 4, 0xff000000, 0xffffffff);
    const auto good = build (5, png);

    // Each case names the error expected from each reader. The version reader looks only at the
    // header, so it accepts some files that the image reader refuses.
    struct Case
    {
        const char* name;
        std::function<juce::MemoryBlock()> bytes;
        KitArtwork::ErrorCode versionError; // Unknown or none (0)
        KitArtwork::ErrorCode imageError;
    };
    const auto none = static_cast<KitArtwork::ErrorCode> (0);
    // Offsets follow the layout checked above: 20 is the format version, 24 the stored version, 52
    // the DATA tag and 56 the DATA size. 52 bytes is the shortest file readArtworkVersion accepts.
    // For 0xFFFFFFF0, 60 + n is 44 in 32 bits, which is below the file size.
    const std::vector<Case> cases = {
        { "51 bytes", [&] { return juce::MemoryBlock (good.getData(), 51); }, KitArtwork::ErrorCode::Unknown, KitArtwork::ErrorCode::Unknown },
        { "52-byte header only", [&] { return juce::MemoryBlock (good.getData(), 52); }, none, KitArtwork::ErrorCode::Unknown },
        { "format version 2", [&] { auto b = good; putU32 (b, 20, 2); return b; }, KitArtwork::ErrorCode::Unknown, KitArtwork::ErrorCode::Unknown },
        { "wrong form type", [&] { auto b = good; static_cast<char*> (b.getData())[8] = 'X'; return b; }, KitArtwork::ErrorCode::Unknown, KitArtwork::ErrorCode::Unknown },
        { "stored version -1", [&] { auto b = good; putU32 (b, 24, 0xFFFFFFFFu); return b; }, none, KitArtwork::ErrorCode::InvalidImageVersion },
        { "DATA size past the end", [&] { auto b = good; putU32 (b, 56, (juce::uint32) png.getSize() + 2); return b; }, none, KitArtwork::ErrorCode::Unknown },
        // 60 + n wraps to a small number in 32 bits.
        { "DATA size near 2^32", [&] { auto b = good; putU32 (b, 56, 0xFFFFFFF0u); return b; }, none, KitArtwork::ErrorCode::Unknown },
        { "DATA size 0xFFFFFFFF", [&] { auto b = good; putU32 (b, 56, 0xFFFFFFFFu); return b; }, none, KitArtwork::ErrorCode::Unknown },
        { "no DATA tag", [&] { auto b = good; static_cast<char*> (b.getData())[52] = 'd'; return b; }, none, KitArtwork::ErrorCode::Unknown },
        { "bytes that are not an image", [&] { const juce::MemoryBlock text ("hello", 5); return build (5, text); }, none, KitArtwork::ErrorCode::Unknown },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile ("case.artwork");
        const auto bytes = c.bytes();
        // Every case rewrites the same file name, so each read sees only that case's bytes.
        file.replaceWithData (bytes.getData(), bytes.getSize());

        // error is reused for the image read below. Every case expects a nonzero image error, so
        // readArtworkImage has to set it itself.
        std::error_code error;
        const auto version = KitArtwork::readArtworkVersion (file, error);
        if (c.versionError == none)
            EXPECT_FALSE (error) << error.message();
        else
        {
            EXPECT_EQ (error, c.versionError);
            // On refusal the version reader returns -1 in place of a version.
            EXPECT_EQ (version, -1);
        }

        int imageVersion = 0;
        EXPECT_FALSE (KitArtwork::readArtworkImage (file, error, imageVersion).isValid());
        EXPECT_EQ (error, c.imageError);
    }

    std::error_code error;
    folder.getChildFile ("folder.artwork").createDirectory();
    // A directory in place of the file is refused like a damaged file.
    EXPECT_EQ (KitArtwork::readArtworkVersion (folder.getChildFile ("folder.artwork"), error), -1);
    EXPECT_EQ (error, KitArtwork::ErrorCode::Unknown);
    // Here readArtworkImage is called without the version argument.
    EXPECT_FALSE (KitArtwork::readArtworkImage (folder.getChildFile ("missing.artwork"), error).isValid());
    EXPECT_EQ (error, KitArtwork::ErrorCode::Unknown);
}

TEST (KitArtworkFile, CategoryTexts)
{
    const auto& category = KitArtwork::ErrorCategory::get();
    EXPECT_STREQ (category.name(), "Artwork File");
    // message maps integer codes to texts; 9 lies outside the known codes and gets the fallback
    // text.
    EXPECT_EQ (category.message (1), "Empty image data");
    EXPECT_EQ (category.message (5), "Request failed");
    EXPECT_EQ (category.message (6), "Unknown");
    EXPECT_EQ (category.message (9), "Unrecognized error");
    // make_error_code uses the same category instance that get returns.
    EXPECT_EQ (&make_error_code (KitArtwork::ErrorCode::Unknown).category(), &category);
}
