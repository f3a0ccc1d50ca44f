#include "online/ContentMoveRecord.h"

#include "foundation/SharedConstants.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

constexpr size_t copyChunkBytes = 1 << 20;

fs::path toPath (const juce::File& file) { return fs::path (file.getFullPathName().toStdString()); }

bool writeAll (int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto written = ::write (fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= (size_t) written;
    }
    return true;
}

// Flushes a folder's entries, so a rename in it survives a power cut as well as a kill.
void syncFolder (const juce::File& folder)
{
    const auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}

// A complete copy of `from` at `to`, a new file; stops early when `cancelled` turns true.
bool copyData (const juce::File& from, const juce::File& to, const std::atomic<bool>& cancelled)
{
    const auto in = ::open (from.getFullPathName().toRawUTF8(), O_RDONLY);
    if (in < 0)
        return false;
    struct stat info {};
    if (::fstat (in, &info) != 0)
    {
        ::close (in);
        return false;
    }
    const auto out = ::open (to.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, info.st_mode & 0777);
    if (out < 0)
    {
        ::close (in);
        return false;
    }

    std::vector<char> buffer (copyChunkBytes);
    bool ok = true;
    for (;;)
    {
        if (cancelled.load())
        {
            ok = false;
            break;
        }
        const auto got = ::read (in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        if (! writeAll (out, buffer.data(), (size_t) got))
        {
            ok = false;
            break;
        }
    }
    ok = ok && ::fsync (out) == 0;
    ok = (::close (out) == 0) && ok;
    ::close (in);
    return ok;
}

bool sameFolder (const juce::File& a, const juce::File& b)
{
    std::error_code error;
    return fs::equivalent (toPath (a.getParentDirectory()), toPath (b.getParentDirectory()), error) && ! error;
}
} // namespace

juce::File ContentMoveRecord::getDefaultFile()
{
    return getUserApplicationSupportFolder().getChildFile ("Content Move.xml");
}

juce::File ContentMoveRecord::stagedFileFor (const juce::File& source, const juce::File& folder)
{
    // Hidden, and with an ending no library and no clean-up of stale downloads looks at.
    return folder.getChildFile ("." + source.getFileName() + ".moving");
}

juce::String ContentMoveRecord::toString (State state)
{
    switch (state)
    {
        case State::copying: return "copying";
        case State::copied: return "copied";
        case State::switched: return "switched";
    }
    return {};
}

bool ContentMoveRecord::write (const juce::File& file) const
{
    juce::XmlElement root ("ContentMove");
    root.setAttribute ("version", 1);
    root.setAttribute ("state", toString (state));
    root.setAttribute ("origin", origin.getFullPathName());
    root.setAttribute ("destination", destination.getFullPathName());
    for (const auto& unit : units)
    {
        auto* unitElement = root.createNewChildElement ("Unit");
        for (const auto& entry : unit)
        {
            auto* fileElement = unitElement->createNewChildElement ("File");
            fileElement->setAttribute ("source", entry.source.getFullPathName());
            fileElement->setAttribute ("staged", entry.staged.getFullPathName());
            fileElement->setAttribute ("target", entry.target.getFullPathName());
            fileElement->setAttribute ("existed", entry.existed ? 1 : 0);
        }
    }

    const auto folder = file.getParentDirectory();
    if (! folder.createDirectory())
        return false;

    const auto text = root.toString();
    const auto temporary = folder.getChildFile ("." + file.getFileName() + ".new");
    const auto fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    auto ok = writeAll (fd, text.toRawUTF8(), text.getNumBytesAsUTF8());
    ok = ok && ::fsync (fd) == 0;
    ok = (::close (fd) == 0) && ok;
    ok = ok && ::rename (temporary.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) == 0;
    if (! ok)
    {
        temporary.deleteFile();
        return false;
    }
    syncFolder (folder);
    return true;
}

std::optional<ContentMoveRecord> ContentMoveRecord::read (const juce::File& file)
{
    if (! file.existsAsFile())
        return std::nullopt;
    const auto root = juce::parseXMLIfTagMatches (file, "ContentMove");
    if (root == nullptr)
        return std::nullopt;

    ContentMoveRecord record;
    const auto state = root->getStringAttribute ("state");
    if (state == toString (State::copying))
        record.state = State::copying;
    else if (state == toString (State::copied))
        record.state = State::copied;
    else if (state == toString (State::switched))
        record.state = State::switched;
    else
        return std::nullopt;

    const auto absolute = [] (const juce::String& path) { return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File(); };
    record.origin = absolute (root->getStringAttribute ("origin"));
    record.destination = absolute (root->getStringAttribute ("destination"));
    if (record.destination == juce::File())
        return std::nullopt;

    for (auto* unitElement : root->getChildWithTagNameIterator ("Unit"))
    {
        Unit unit;
        for (auto* fileElement : unitElement->getChildWithTagNameIterator ("File"))
        {
            Entry entry;
            entry.source = absolute (fileElement->getStringAttribute ("source"));
            entry.staged = absolute (fileElement->getStringAttribute ("staged"));
            entry.target = absolute (fileElement->getStringAttribute ("target"));
            entry.existed = fileElement->getBoolAttribute ("existed");
            // Only our own hidden copies are ever deleted by name.
            if (entry.source == juce::File() || entry.target == juce::File()
                || entry.staged != stagedFileFor (entry.source, entry.target.getParentDirectory()))
                return std::nullopt;
            unit.push_back (entry);
        }
        record.units.push_back (std::move (unit));
    }
    return record;
}

bool ContentMoveRecord::stageUnit (size_t unit, const std::atomic<bool>& cancelled) const
{
    std::vector<juce::File> made;
    const auto undo = [&made]
    {
        for (const auto& file : made)
            file.deleteFile();
        return false;
    };

    for (const auto& entry : units[unit])
    {
        if (cancelled.load())
            return undo();

        std::error_code error;
        const auto from = toPath (entry.source);
        // A folder or anything but a file where the copy would go stops the unit now, before the switch.
        const auto targetStatus = fs::symlink_status (toPath (entry.target), error);
        if (! fs::is_regular_file (from, error) || (fs::exists (targetStatus) && ! fs::is_regular_file (targetStatus)))
            return undo();

        entry.staged.deleteFile(); // our own, left by a move that ended before it could clear it
        const auto linked = ! fs::is_symlink (fs::symlink_status (from, error))
                            && ::link (entry.source.getFullPathName().toRawUTF8(), entry.staged.getFullPathName().toRawUTF8()) == 0;
        if (! linked && ! copyData (entry.source, entry.staged, cancelled))
        {
            entry.staged.deleteFile();
            return undo();
        }
        made.push_back (entry.staged);

        if (fs::file_size (toPath (entry.staged), error) != fs::file_size (from, error) || error)
            return undo();
    }
    if (! units[unit].empty())
        syncFolder (destination);
    return true;
}

juce::StringArray ContentMoveRecord::placeCopies() const
{
    juce::StringArray notPlaced;
    for (const auto& unit : units)
        for (const auto& entry : unit)
            if (entry.staged.existsAsFile()
                && ::rename (entry.staged.getFullPathName().toRawUTF8(), entry.target.getFullPathName().toRawUTF8()) != 0)
                notPlaced.add (entry.target.getFullPathName());
    syncFolder (destination);
    return notPlaced;
}

bool ContentMoveRecord::isInPlace (size_t unit) const
{
    for (const auto& entry : units[unit])
    {
        std::error_code error;
        const auto target = toPath (entry.target);
        if (! fs::is_regular_file (target, error))
            return false;
        const auto source = toPath (entry.source);
        if (fs::exists (source, error) && fs::file_size (source, error) != fs::file_size (target, error))
            return false;
    }
    return true;
}

bool ContentMoveRecord::hasSources (size_t unit) const
{
    for (const auto& entry : units[unit])
        if (! entry.source.existsAsFile())
            return false;
    return true;
}

juce::StringArray ContentMoveRecord::removeSources (size_t unit) const
{
    juce::StringArray left;
    if (! isInPlace (unit))
    {
        for (const auto& entry : units[unit])
            if (entry.source.existsAsFile())
                left.add (entry.source.getFullPathName());
        return left;
    }

    for (const auto& entry : units[unit])
    {
        // The old folder seen through another path: its file is the one in place.
        if (! entry.source.existsAsFile() || sameFolder (entry.source, entry.target))
            continue;
        std::error_code error;
        if (! fs::remove (toPath (entry.source), error) || error)
            left.add (entry.source.getFullPathName());
    }
    return left;
}

void ContentMoveRecord::removeCopies() const
{
    for (const auto& unit : units)
    {
        for (const auto& entry : unit)
        {
            entry.staged.deleteFile();

            // Files are placed only once switched; a placed file goes only while its source,
            // the same data, is still there.
            if (state != State::switched || entry.existed || ! entry.target.existsAsFile() || ! entry.source.existsAsFile()
                || sameFolder (entry.source, entry.target) || entry.source.getSize() != entry.target.getSize())
                continue;
            entry.target.deleteFile();
        }
    }
    syncFolder (destination);
}
