#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>
#include <cstddef>
#include <system_error>

// The artwork cache file: RIFF form "ARWK" with an INFO chunk (format and image version)
// and a DATA chunk holding the image bytes exactly as they were downloaded.
namespace KitArtwork
{
enum class ErrorCode
{
    EmptyImageData = 1,
    InvalidImageVersion = 2,
    CouldNotCreateDirectory = 3,
    InvalidImage = 4,
    RequestFailed = 5,
    Unknown = 6
};

class ErrorCategory : public std::error_category
{
public:
    const char* name() const noexcept override;
    std::string message (int code) const override;

    static const ErrorCategory& get();
};

std::error_code make_error_code (ErrorCode code);

constexpr size_t headerSize = 52;   // RIFF header and INFO chunk
constexpr size_t dataOffset = 60;   // first image byte

std::error_code buildArtworkFile (int imageVersion, const void* imageData, size_t imageSize, juce::MemoryBlock& output);
std::error_code writeArtworkFile (int imageVersion, const void* imageData, size_t imageSize, const juce::File& target);

int readArtworkVersion (const juce::File& file, std::error_code& error);

juce::Image readArtworkImage (const juce::File& file, std::error_code& error, int& version);
juce::Image readArtworkImage (const juce::File& file, std::error_code& error);

// Checks a whole cache file held in memory and returns a copy of its image bytes.
juce::MemoryBlock parseArtworkFile (const void* fileData, size_t fileSize, std::error_code& error, int& version);
} // namespace KitArtwork

namespace std
{
template <>
struct is_error_code_enum<KitArtwork::ErrorCode> : true_type
{
};
} // namespace std
