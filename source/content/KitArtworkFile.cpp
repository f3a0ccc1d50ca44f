/*
 * Reads and writes a RIFF-style container for one image. It holds "RIFF" and a size, "ARWK", then
 * a 32-byte "INFO" chunk with 1, the image version, two zeros and two 64-bit -1 values. A "DATA"
 * chunk follows, with its size and then the image bytes padded to even length. buildArtworkFile
 * lays this out in memory and writeArtworkFile puts it on disk. readArtworkVersion maps only the
 * header, while readArtworkImage maps the whole file, takes the image out through parseArtworkFile
 * and decodes it with ImageDecoder.
 */
#include "content/KitArtworkFile.h"
#include "content/ImageDecoder.h"

#include <cstring>

namespace KitArtwork
{
namespace
{
constexpr juce::int64 minimumFileSize = 52; // files of 51 bytes or fewer are refused

// Both readers assume the caller has checked that the bytes are there; integers are read
// little-endian.
bool tagAt (const juce::uint8* data, size_t offset, const char* tag)
{
    return std::memcmp (data + offset, tag, 4) == 0;
}

juce::uint32 u32At (const juce::uint8* data, size_t offset)
{
    return juce::ByteOrder::littleEndianInt (data + offset);
}

// Checks only bytes 0 to 23, meaning the tags and the INFO fields at 16 and 20; callers read the
// version at 24 themselves.
bool headerIsValid (const juce::uint8* data)
{
    return tagAt (data, 0, "RIFF") && tagAt (data, 8, "ARWK") && tagAt (data, 12, "INFO")
           && u32At (data, 16) == 32 && (juce::int32) u32At (data, 20) == 1;
}

bool fileIsReadable (const juce::File& file)
{
    return file.getFullPathName().isNotEmpty() && file.existsAsFile() && file.getSize() > minimumFileSize - 1;
}

// A zero code, which converts to false, so callers can test with "if (error)".
std::error_code success() { return { 0, std::system_category() }; }
} // namespace

const char* ErrorCategory::name() const noexcept { return "Artwork File"; }

std::string ErrorCategory::message (int code) const
{
    switch (static_cast<ErrorCode> (code))
    {
        case ErrorCode::EmptyImageData: return "Empty image data";
        case ErrorCode::InvalidImageVersion: return "Invalid image version";
        case ErrorCode::CouldNotCreateDirectory: return "Could not create directory";
        case ErrorCode::InvalidImage: return "Invalid image";
        case ErrorCode::RequestFailed: return "Request failed";
        case ErrorCode::Unknown: return "Unknown";
    }
    return "Unrecognized error";
}

const ErrorCategory& ErrorCategory::get()
{
    static const ErrorCategory instance;
    return instance;
}

// Found by argument-dependent lookup when an ErrorCode becomes a std::error_code, as in the
// returns below.
std::error_code make_error_code (ErrorCode code)
{
    return { static_cast<int> (code), ErrorCategory::get() };
}

std::error_code buildArtworkFile (int imageVersion, const void* imageData, size_t imageSize, juce::MemoryBlock& output)
{
    if (imageSize == 0)
        return ErrorCode::EmptyImageData;
    // A version of -1 is refused because parseArtworkFile reports a stored -1 as
    // InvalidImageVersion, so such a file could never be read back.
    if (imageVersion == -1)
        return ErrorCode::InvalidImageVersion;
    // The DATA size field is 32 bits wide.
    if (imageSize >= 0xFFFFFFFFu - dataOffset)
        return ErrorCode::Unknown;

    // An odd size gets one zero byte. The RIFF size counts everything after its own field: a
    // 5-byte image gives pad 1, a size field of 58 and a 66-byte block, with the image starting at
    // byte 60.
    const auto pad = imageSize % 2;
    // Not appending: writing starts at the block's beginning. The setSize below drops whatever
    // longer earlier content left past the new end.
    juce::MemoryOutputStream out (output, false);
    out.preallocate ((size_t) (dataOffset + imageSize + pad));
    out.write ("RIFF", 4);
    out.writeInt ((int) (juce::uint32) (52 + imageSize + pad));
    out.write ("ARWK", 4);
    out.write ("INFO", 4);
    out.writeInt (32);
    out.writeInt (1);
    out.writeInt (imageVersion);
    out.writeInt (0);
    out.writeInt (0);
    out.writeInt64 (-1);
    out.writeInt64 (-1);
    out.write ("DATA", 4);
    out.writeInt ((int) (juce::uint32) imageSize);
    out.write (imageData, imageSize);
    if (pad != 0)
        out.writeByte (0);
    out.flush();
    output.setSize (out.getDataSize());
    return success();
}

std::error_code writeArtworkFile (int imageVersion, const void* imageData, size_t imageSize, const juce::File& target)
{
    if (imageSize == 0)
        return ErrorCode::EmptyImageData;
    if (imageVersion == -1)
        return ErrorCode::InvalidImageVersion;

    if (! target.getParentDirectory().createDirectory())
        return ErrorCode::CouldNotCreateDirectory;

    juce::MemoryBlock bytes;
    // Any build error returns before the target is touched.
    if (auto error = buildArtworkFile (imageVersion, imageData, imageSize, bytes))
        return error;

    // Written beside the target and moved into place, so a reader never sees half a file.
    if (! target.replaceWithData (bytes.getData(), bytes.getSize()))
        return ErrorCode::Unknown;
    return success();
}

int readArtworkVersion (const juce::File& file, std::error_code& error)
{
    if (! fileIsReadable (file))
    {
        error = ErrorCode::Unknown;
        return -1;
    }

    juce::MemoryMappedFile mapped (file, juce::Range<juce::int64> (0, (juce::int64) headerSize), juce::MemoryMappedFile::readOnly);
    const auto* data = static_cast<const juce::uint8*> (mapped.getData());
    if (data == nullptr || mapped.getSize() < headerSize || ! headerIsValid (data))
    {
        error = ErrorCode::Unknown;
        return -1;
    }

    error = success();
    // Here a stored -1 comes back as -1 with the error cleared, unlike parseArtworkFile, which
    // reports InvalidImageVersion for it.
    return (int) (juce::int32) u32At (data, 24);
}

juce::MemoryBlock parseArtworkFile (const void* fileData, size_t fileSize, std::error_code& error, int& version)
{
    const auto* data = static_cast<const juce::uint8*> (fileData);
    // A failure before the version is read leaves -1, while the DATA failures below keep the
    // stored version.
    version = -1;

    if (data == nullptr || fileSize < headerSize || ! headerIsValid (data))
    {
        error = ErrorCode::Unknown;
        return {};
    }

    const auto stored = (int) (juce::int32) u32At (data, 24);
    if (stored == -1)
    {
        error = ErrorCode::InvalidImageVersion;
        return {};
    }
    version = stored;

    if (fileSize < dataOffset || ! tagAt (data, 52, "DATA"))
    {
        error = ErrorCode::Unknown;
        return {};
    }

    // In 64 bits: a size near 2^32 must not wrap around and pass.
    const auto n = (juce::uint64) u32At (data, 56);
    // The file may be longer than its declared data: a 5-byte image needs at least dataOffset + 5
    // bytes, and the pad byte after it is ignored.
    if (n == 0xFFFFFFFFull || (juce::uint64) fileSize < (juce::uint64) dataOffset + n)
    {
        error = ErrorCode::Unknown;
        return {};
    }

    error = success();
    // An empty DATA chunk succeeds with an empty block; readArtworkImage then turns it into
    // Unknown, since nothing decodes.
    if (n == 0)
        return {};
    // The MemoryBlock copies the bytes, so the result outlives the caller's mapping.
    return juce::MemoryBlock (data + dataOffset, (size_t) n);
}

juce::Image readArtworkImage (const juce::File& file, std::error_code& error, int& version)
{
    version = -1;
    if (! fileIsReadable (file))
    {
        error = ErrorCode::Unknown;
        return {};
    }

    juce::MemoryMappedFile mapped (file, juce::MemoryMappedFile::readOnly);
    if (mapped.getData() == nullptr)
    {
        error = ErrorCode::Unknown;
        return {};
    }

    const auto bytes = parseArtworkFile (mapped.getData(), mapped.getSize(), error, version);
    if (error)
        return {};

    auto image = content::ImageDecoder::decode (bytes.getData(), bytes.getSize());
    if (! image.isValid())
    {
        error = ErrorCode::Unknown;
        return {};
    }
    return image;
}

juce::Image readArtworkImage (const juce::File& file, std::error_code& error)
{
    int version = -1;
    return readArtworkImage (file, error, version);
}
} // namespace KitArtwork
