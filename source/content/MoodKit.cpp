/*
 * Ties a mood's open file to the zip readers built on it. archive reads fileStream, motionArchive
 * owns its own stream, and each create…Stream call opens a new entry stream from one of them. The
 * destructor and move assignment both drop frames and archives before the stream they read.
 */
#include "content/MoodKit.h"

namespace moodkit
{
namespace
{
// The lookup is case-sensitive. It returns null when there is no archive or no entry by that name,
// and the caller owns the returned stream.
std::unique_ptr<juce::InputStream> openEntry (juce::ZipFile* zip, const char* name)
{
    if (zip == nullptr)
        return nullptr;
    const auto index = zip->getIndexOfFileName (name, false);
    if (index < 0)
        return nullptr;
    return std::unique_ptr<juce::InputStream> (zip->createStreamForEntry (index));
}
} // namespace

MoodKit::~MoodKit()
{
    // Frames, then the archives before the stream they read.
    videoFrames.clear();
    motionArchive.reset();
    archive.reset();
    fileStream.reset();
}

MoodKit& MoodKit::operator= (MoodKit&& other) noexcept
{
    if (this != &other)
    {
        // Our archives read our stream: let them go before the stream is replaced.
        videoFrames.clear();
        motionArchive.reset();
        archive.reset();
        fileStream.reset();

        id = std::move (other.id);
        title = std::move (other.title);
        video = std::move (other.video);
        colorAccent = other.colorAccent;
        colorAccentAlt = other.colorAccentAlt;
        colorPrimary = other.colorPrimary;
        colorAlt = other.colorAlt;
        colorKnobs = other.colorKnobs;
        colorKeys = other.colorKeys;
        locationOnDisk = std::move (other.locationOnDisk);
        // Moving the unique_ptrs keeps their objects at the same addresses, so the moved-in
        // archive keeps reading the moved-in stream.
        fileStream = std::move (other.fileStream);
        archive = std::move (other.archive);
        motionArchive = std::move (other.motionArchive);
        videoFrames = std::move (other.videoFrames);
    }
    return *this;
}

std::unique_ptr<juce::InputStream> MoodKit::createForegroundArtworkStream() const
{
    return openEntry (archive.get(), "foreground-artwork");
}

std::unique_ptr<juce::InputStream> MoodKit::createBackgroundArtworkStream() const
{
    return openEntry (archive.get(), "background-artwork");
}

std::unique_ptr<juce::InputStream> MoodKit::createMotionImageStream() const
{
    return openEntry (motionArchive.get(), "motion.png");
}
} // namespace moodkit
