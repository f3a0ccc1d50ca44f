#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>
#include <functional>

// Puts a downloaded archive and its metadata text into the download folder as a pair. Both are
// first written completely into temporary files beside their targets, then renamed over them,
// archive first and metadata last, so a failed write (a full disk, say) leaves the previous
// pair untouched and the folder watcher never sees a half-written archive. When the metadata
// cannot take its place, the previous archive is put back.
class DownloadFileWriter
{
public:
    // Copies `downloaded` to `archiveTarget` and writes `metadata` as UTF-8 plus one NUL byte to
    // `metaTarget`. Returns false, with both targets as they were, when anything fails.
    static bool writePair (const juce::File& downloaded, const juce::File& archiveTarget,
                           const juce::String& metadata, const juce::File& metaTarget);

    // Free bytes on the volume of a folder; 0 when it cannot be told.
    static std::uint64_t getFreeBytes (const juce::File& folder);

    // The space a download needs: (archive + metadata) x 5, saturating instead of overflowing.
    static std::uint64_t requiredSpace (std::uint64_t archiveLength, std::uint64_t metadataLength);

    // Test seams: a replacement for the free-space probe, and a hook that makes the write of a
    // given target fail (called with each temporary file's target). Empty functions restore the
    // real behaviour.
    static void setFreeBytesProbe (std::function<std::uint64_t (const juce::File&)> probe);
    static void setWriteFailureHook (std::function<bool (const juce::File& target)> hook);
};
