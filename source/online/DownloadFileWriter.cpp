#include "online/DownloadFileWriter.h"

#include "content/StaleTemporaries.h"

#include <cstdio>
#include <unistd.h>
#include <limits>
#include <mutex>

namespace
{
std::mutex& seamMutex()
{
    static std::mutex m;
    return m;
}

std::function<std::uint64_t (const juce::File&)>& freeBytesProbe()
{
    static std::function<std::uint64_t (const juce::File&)> probe;
    return probe;
}

std::function<bool (const juce::File&)>& writeFailureHook()
{
    static std::function<bool (const juce::File&)> hook;
    return hook;
}

bool shouldFailWrite (const juce::File& target)
{
    std::function<bool (const juce::File&)> hook;
    {
        const std::lock_guard<std::mutex> lock (seamMutex());
        hook = writeFailureHook();
    }
    return hook && hook (target);
}

// A hidden name in the target's folder whose extension no scan or watcher looks for.
// Its own Random: the system one is shared by the process and not thread-safe, and several
// kits and moods install at once on pool threads.
juce::File temporaryFor (const juce::File& target)
{
    return target.getParentDirectory().getNonexistentChildFile ("." + target.getFileName() + "-"
                                                                    + juce::String::toHexString (juce::Random().nextInt()),
                                                                ".partial", false);
}

bool copyArchive (const juce::File& source, const juce::File& destination)
{
    const auto expected = source.getSize();
    juce::int64 copied = 0;
    {
        juce::FileOutputStream out (destination, 16384);
        if (! out.openedOk())
            return false;

        juce::FileInputStream in (source);
        if (! in.openedOk())
            return false;

        juce::HeapBlock<char> chunk (8192);
        for (;;)
        {
            const auto n = in.read (chunk.get(), 8192);
            if (n <= 0)
                break;
            if (! out.write (chunk.get(), (size_t) n))
                return false;
            copied += n;
        }
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return copied == expected && destination.getSize() == expected;
}

bool writeMetadata (const juce::String& metadata, const juce::File& destination)
{
    const auto bytes = metadata.toRawUTF8();
    const auto length = metadata.getNumBytesAsUTF8() + 1; // with the terminating NUL
    {
        juce::FileOutputStream out (destination, 16384);
        if (! out.openedOk())
            return false;
        if (! out.write (bytes, length))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return destination.getSize() == (juce::int64) length;
}

bool renameOver (const juce::File& from, const juce::File& to)
{
    // rename(2) replaces the target in one step; the old file stays until then.
    return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}

// A second name for the current archive: a hard link where the volume has them (instant, and
// the target never goes missing), else a copy.
bool keepPrevious (const juce::File& archive, const juce::File& previous)
{
    if (::link (archive.getFullPathName().toRawUTF8(), previous.getFullPathName().toRawUTF8()) == 0)
        return true;
    return copyArchive (archive, previous);
}
} // namespace

bool DownloadFileWriter::writePair (const juce::File& downloaded, const juce::File& archiveTarget,
                                    const juce::String& metadata, const juce::File& metaTarget)
{
    // Temporaries a crashed install left behind go before new ones are made.
    content::StaleTemporaries::removeFrom (archiveTarget.getParentDirectory());
    if (metaTarget.getParentDirectory() != archiveTarget.getParentDirectory())
        content::StaleTemporaries::removeFrom (metaTarget.getParentDirectory());

    const auto archiveTemp = temporaryFor (archiveTarget);
    const auto metaTemp = temporaryFor (metaTarget);
    const auto cleanUp = [&]
    {
        archiveTemp.deleteFile();
        metaTemp.deleteFile();
        return false;
    };

    if (! (copyArchive (downloaded, archiveTemp) && ! shouldFailWrite (archiveTarget)
           && writeMetadata (metadata, metaTemp) && ! shouldFailWrite (metaTarget)))
        return cleanUp();

    // The previous archive stays reachable under a second name until the metadata is in
    // place, so a failing metadata rename can put it back: the pair never mixes old and new.
    const auto hadArchive = archiveTarget.existsAsFile();
    const auto previous = temporaryFor (archiveTarget);
    if (hadArchive && ! keepPrevious (archiveTarget, previous))
        return cleanUp();

    if (! renameOver (archiveTemp, archiveTarget))
    {
        previous.deleteFile();
        return cleanUp();
    }

    if (! renameOver (metaTemp, metaTarget))
    {
        if (hadArchive)
            renameOver (previous, archiveTarget);
        else
            archiveTarget.deleteFile();
        previous.deleteFile();
        return cleanUp();
    }

    previous.deleteFile();
    return true;
}

std::uint64_t DownloadFileWriter::getFreeBytes (const juce::File& folder)
{
    std::function<std::uint64_t (const juce::File&)> probe;
    {
        const std::lock_guard<std::mutex> lock (seamMutex());
        probe = freeBytesProbe();
    }
    if (probe)
        return probe (folder);

    const auto bytes = folder.getBytesFreeOnVolume();
    return bytes > 0 ? (std::uint64_t) bytes : 0;
}

std::uint64_t DownloadFileWriter::requiredSpace (std::uint64_t archiveLength, std::uint64_t metadataLength)
{
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    if (archiveLength > max - metadataLength)
        return max;
    const auto sum = archiveLength + metadataLength;
    return sum > max / 5 ? max : sum * 5;
}

void DownloadFileWriter::setFreeBytesProbe (std::function<std::uint64_t (const juce::File&)> probe)
{
    const std::lock_guard<std::mutex> lock (seamMutex());
    freeBytesProbe() = std::move (probe);
}

void DownloadFileWriter::setWriteFailureHook (std::function<bool (const juce::File&)> hook)
{
    const std::lock_guard<std::mutex> lock (seamMutex());
    writeFailureHook() = std::move (hook);
}
