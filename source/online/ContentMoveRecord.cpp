/*
 * Keeps a content move on disk as an XML record and does the file work of each step. A record is
 * written by replacing its file in one rename after the new text is flushed, and only when parsing
 * that same text gives back an equal record; reading checks every path with problemWith() before
 * the record counts as valid. stageUnit() makes hidden copies (a hard link where it can, a full
 * copy otherwise), placeCopies() renames them onto their targets, and removeSources() deletes the
 * old files only once isInPlace() holds. removeCopies() undoes the work. Each entry's `made`
 * (device and inode) keeps the object from deleting or renaming a file it did not make.
 */
#include "online/ContentMoveRecord.h"

#include "content/ContentId.h"
#include "foundation/SharedConstants.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// 1 << 20 is 1,048,576 bytes per read; cancellation is checked between chunks, so a cancel takes
// effect after at most one more chunk.
constexpr size_t copyChunkBytes = 1 << 20;

fs::path toPath (const juce::File& file) { return fs::path (file.getFullPathName().toStdString()); }

// Loops because write() may take fewer bytes than asked: a 1,048,576-byte chunk answered with
// 600,000 moves `data` on and leaves 448,576 for the next turn. An interrupted call is retried,
// while any other error or a zero result gives false.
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
    // O_DIRECTORY makes the open fail on anything but a folder; a failed open or fsync is ignored,
    // so callers get no answer from this.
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
    // O_EXCL makes the copy fail when anything already stands at `to`, so no existing file is
    // overwritten. The mask keeps only the source's permission bits.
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
        // Checked before every read, so a cancel also ends a copy that is still waiting for its
        // first chunk.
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
    // fsync runs only when the copy went well; close is evaluated before `&& ok`, so the
    // descriptor is closed on every path and a failing close also turns the answer false. A
    // partial `to` is left for the caller to delete.
    ok = ok && ::fsync (out) == 0;
    ok = (::close (out) == 0) && ok;
    ::close (in);
    return ok;
}

// lstat, so a symbolic link at the path is identified by itself rather than by the file it points
// to; nothing there gives nullopt.
std::optional<std::pair<dev_t, ino_t>> identityOf (const juce::File& file)
{
    struct stat info {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return std::nullopt;
    return std::make_pair (info.st_dev, info.st_ino);
}

// An absolute path in its plain form: no "~", no "." or ".." step, no doubled or trailing "/".
bool isPlainAbsolutePath (const juce::String& path)
{
    // For example "/a/b/" fails on the trailing "/", "/a//b" on the doubled one and "/a/./b" on
    // the "." step below. The last line rejects any path JUCE would spell differently.
    if (! path.startsWithChar ('/') || path.length() < 2 || path.endsWithChar ('/') || path.contains ("//"))
        return false;
    juce::StringArray steps;
    steps.addTokens (path.substring (1), "/", {});
    for (const auto& step : steps)
        if (step.isEmpty() || step == "." || step == "..")
            return false;
    return juce::File (path).getFullPathName() == path;
}

// fs::equivalent compares what both paths resolve to, so two spellings of one folder count as the
// same. Any error, such as a missing folder, answers false.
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

// For example, source "/old/abc.kit" and folder "/new" give "/new/.abc.kit.moving".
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

juce::String ContentMoveRecord::partnerExtension (const juce::String& extension)
{
    if (extension == ".kit")
        return ".meta";
    if (extension == ".meta")
        return ".kit";
    if (extension == ".mood")
        return ".moodmeta";
    if (extension == ".moodmeta")
        return ".mood";
    return {};
}

bool ContentMoveRecord::isContentFileName (const juce::String& name)
{
    // The extension is what follows the last dot: "abc.moodmeta" gives ".moodmeta" and stem "abc".
    // A name without a dot has an empty extension, so partnerExtension() is empty and the answer
    // is false.
    const auto extension = juce::File::createFileWithoutCheckingPath ("/" + name).getFileExtension();
    const auto stem = name.dropLastCharacters (extension.length());
    return partnerExtension (extension).isNotEmpty() && content::ContentId::isSafe (stem.toStdString());
}

std::unique_ptr<juce::XmlElement> ContentMoveRecord::toXml() const
{
    auto root = std::make_unique<juce::XmlElement> ("ContentMove");
    root->setAttribute ("version", 1);
    root->setAttribute ("id", id);
    root->setAttribute ("state", toString (state));
    root->setAttribute ("origin", origin.getFullPathName());
    root->setAttribute ("destination", destination.getFullPathName());
    for (const auto& unit : units)
    {
        auto* unitElement = root->createNewChildElement ("Unit");
        for (const auto& entry : unit)
        {
            auto* fileElement = unitElement->createNewChildElement ("File");
            fileElement->setAttribute ("source", entry.source.getFullPathName());
            fileElement->setAttribute ("staged", entry.staged.getFullPathName());
            fileElement->setAttribute ("target", entry.target.getFullPathName());
            fileElement->setAttribute ("existed", entry.existed ? 1 : 0);
        }
    }
    return root;
}

juce::String ContentMoveRecord::problemOnceWritten() const
{
    // Runs the same parse and the same fromXml() (and so problemWith()) that read() would run on
    // the file. `made` is neither written nor compared.
    const auto xml = juce::parseXMLIfTagMatches (toXml()->toString(), "ContentMove");
    const auto found = fromXml (xml.get());
    if (found.kind != Found::Kind::valid)
        return found.problem;

    // Every path must come back as it went, or the settling would act on other files.
    const auto& back = *found.record;
    // A path that isPlainAbsolutePath() rejects comes back as an empty File, so it differs here
    // even when problemWith() did not object.
    auto same = back.id == id && back.state == state && back.origin == origin && back.destination == destination
                && back.units.size() == units.size();
    for (size_t u = 0; same && u < units.size(); ++u)
    {
        same = back.units[u].size() == units[u].size();
        for (size_t e = 0; same && e < units[u].size(); ++e)
        {
            const auto& a = back.units[u][e];
            const auto& b = units[u][e];
            same = a.source == b.source && a.staged == b.staged && a.target == b.target && a.existed == b.existed;
        }
    }
    return same ? juce::String() : juce::String ("a path that does not read back as it was written");
}

bool ContentMoveRecord::write (const juce::File& file) const
{
    // Checked before the folder or any file is created, so a record that could not be read back
    // leaves the disk untouched.
    if (problemOnceWritten().isNotEmpty())
        return false;

    const auto folder = file.getParentDirectory();
    if (! folder.createDirectory())
        return false;

    const auto text = toXml()->toString();
    // The temporary file sits in the same folder, so the rename stays within one file system and
    // swaps the record in one step. For example "Content Move.xml" is written as ".Content
    // Move.xml.new" first; O_TRUNC clears a leftover from an earlier failed attempt.
    const auto temporary = folder.getChildFile ("." + file.getFileName() + ".new");
    const auto fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    auto ok = writeAll (fd, text.toRawUTF8(), text.getNumBytesAsUTF8());
    ok = ok && ::fsync (fd) == 0;
    ok = (::close (fd) == 0) && ok;
    // The rename comes only after fsync, so the name never points at data that has not reached the
    // disk. On any failure the temporary file goes and the old record stays.
    ok = ok && ::rename (temporary.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) == 0;
    if (! ok)
    {
        temporary.deleteFile();
        return false;
    }
    // Makes the rename itself durable; a failure here does not change the answer.
    syncFolder (folder);
    return true;
}

ContentMoveRecord::Found ContentMoveRecord::read (const juce::File& file)
{
    // No file is Kind::none (the default Found), which callers tell apart from a damaged record.
    if (! file.exists())
        return {};
    if (! file.existsAsFile())
        return { Found::Kind::damaged, std::nullopt, "not a file" };
    // A null result, for text that does not parse or a root of another tag, is reported by
    // fromXml() as not readable.
    const auto root = juce::parseXMLIfTagMatches (file, "ContentMove");
    return fromXml (root.get());
}

ContentMoveRecord::Found ContentMoveRecord::fromXml (const juce::XmlElement* root)
{
    Found found;
    // Returns a copy of `found` with `record` still empty, so a damaged answer never carries a
    // record.
    const auto damaged = [&found] (const juce::String& problem)
    {
        found.kind = Found::Kind::damaged;
        found.problem = problem;
        return found;
    };

    if (root == nullptr)
        return damaged ("not a readable move record");
    // A missing attribute reads as 0, so a record without a version is damaged too.
    if (root->getIntAttribute ("version") != 1)
        return damaged ("unknown version");

    ContentMoveRecord record;
    record.id = root->getStringAttribute ("id");
    const auto state = root->getStringAttribute ("state");
    if (state == toString (State::copying))
        record.state = State::copying;
    else if (state == toString (State::copied))
        record.state = State::copied;
    else if (state == toString (State::switched))
        record.state = State::switched;
    else
        return damaged ("unknown state \"" + state + "\"");

    // Paths are taken as written; problemWith() decides whether they may be acted on.
    const auto path = [] (const juce::XmlElement& element, const char* name)
    {
        const auto text = element.getStringAttribute (name);
        // A path that is not plain becomes an empty File, which problemWith() rejects, so such a
        // record is damaged.
        return isPlainAbsolutePath (text) ? juce::File (text) : juce::File();
    };
    record.origin = path (*root, "origin");
    record.destination = path (*root, "destination");

    for (auto* child : root->getChildIterator())
    {
        if (! child->hasTagName ("Unit"))
            return damaged ("unexpected element " + child->getTagName());
        Unit unit;
        for (auto* fileElement : child->getChildIterator())
        {
            if (! fileElement->hasTagName ("File"))
                return damaged ("unexpected element " + fileElement->getTagName());
            Entry entry;
            entry.source = path (*fileElement, "source");
            entry.staged = path (*fileElement, "staged");
            entry.target = path (*fileElement, "target");
            // toXml() writes 1 or 0; a missing attribute reads as false.
            entry.existed = fileElement->getBoolAttribute ("existed");
            unit.push_back (entry);
        }
        record.units.push_back (std::move (unit));
    }

    // Runs only after every unit is read, so the check sees the whole record, including targets
    // repeated across units.
    if (const auto problem = record.problemWith(); problem.isNotEmpty())
        return damaged (problem);

    found.kind = Found::Kind::valid;
    found.record = std::move (record);
    return found;
}

juce::String ContentMoveRecord::problemWith() const
{
    // The previous build wrote no id. Its record is settled like any other: no move of this
    // build writes one without, so none of them can take it for its own.
    if (origin == juce::File() || destination == juce::File())
        return "origin or destination is not a plain absolute path";
    if (origin == destination)
        return "origin and destination are the same folder";

    // Full target paths of all units together: a second entry with the same target in any unit is
    // rejected.
    std::set<juce::String> targets;
    for (const auto& unit : units)
    {
        // A unit is empty when its files already were their own targets.
        if (unit.size() > 2)
            return "a unit of " + juce::String ((int) unit.size()) + " files";
        for (const auto& entry : unit)
        {
            const auto name = entry.source.getFileName();
            const auto where = " (" + entry.source.getFullPathName() + " -> " + entry.target.getFullPathName() + ")";
            if (entry.source == juce::File() || entry.staged == juce::File() || entry.target == juce::File())
                return "a path that is not plain and absolute" + where;
            if (entry.source.getParentDirectory() != origin)
                return "a source outside the origin" + where;
            if (entry.target.getParentDirectory() != destination)
                return "a target outside the destination" + where;
            if (entry.target.getFileName() != name)
                return "a target of another name" + where;
            if (! isContentFileName (name))
                return "not a content file" + where;
            // The staged copy must be exactly the hidden name in the destination,
            // "/new/.abc.kit.moving" for "/old/abc.kit", so settling never touches another file.
            if (entry.staged != stagedFileFor (entry.source, destination))
                return "a staged copy that does not belong to its file" + where;
            if (! targets.insert (entry.target.getFullPathName()).second)
                return "a target named twice" + where;
        }
        // For example "/old/abc.kit" with "/old/abc.meta" passes. "/old/abc.kit" with
        // "/old/xyz.meta" fails on the stem, and two ".meta" files fail because the partner of
        // ".meta" is ".kit".
        if (unit.size() == 2
            && (unit[0].source.getFileNameWithoutExtension() != unit[1].source.getFileNameWithoutExtension()
                || partnerExtension (unit[0].source.getFileExtension()) != unit[1].source.getFileExtension()))
            return "a unit of two files that do not belong together (" + unit[0].source.getFullPathName() + ", "
                   + unit[1].source.getFullPathName() + ")";
    }
    return {};
}

juce::File ContentMoveRecord::setAside (const juce::File& file)
{
    // "Content Move.xml" becomes "Content Move (damaged).xml", or a numbered variant when that
    // name is taken. The rename stays within the folder.
    const auto aside = file.getSiblingFile (file.getFileNameWithoutExtension() + " (damaged)" + file.getFileExtension())
                           .getNonexistentSibling (false);
    if (::rename (file.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) != 0)
        return {};
    syncFolder (file.getParentDirectory());
    return aside;
}

bool ContentMoveRecord::deleteIfOwn (const juce::File& file) const
{
    // A missing record counts as gone. A damaged one, or one with another id, is left in place, so
    // a move never deletes a record that another move wrote.
    const auto found = read (file);
    if (found.kind == Found::Kind::none)
        return true;
    if (found.kind != Found::Kind::valid || found.record->id != id)
        return false;
    if (! file.deleteFile())
        return false;
    syncFolder (file.getParentDirectory());
    return true;
}

bool ContentMoveRecord::isOwnCopy (const Entry& entry) const
{
    // Without a recorded identity (as for a record read from disk, which stores none) any staged
    // file counts as own. Otherwise device and inode must match, so a file put under that name
    // since is left alone.
    return ! entry.made.has_value() || identityOf (entry.staged) == entry.made;
}

bool ContentMoveRecord::stageUnit (size_t unit, const std::atomic<bool>& cancelled) const
{
    // Only the copies made in this call are tracked; undo() deletes them and answers false, so
    // every failure is a single `return undo()`.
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
        // is_regular_file follows links, so the source must resolve to a regular file. The target
        // is judged by symlink_status, so a link or a folder already standing at the target stops
        // the unit.
        if (! fs::is_regular_file (from, error) || (fs::exists (targetStatus) && ! fs::is_regular_file (targetStatus)))
            return undo();

        entry.staged.deleteFile(); // our own, left by a move that ended before it could clear it
        // A symbolic-link source is always copied, never linked. link() fails across file systems,
        // and then copyData() makes a full copy; the staged name was cleared just above, so link()
        // does not fail for that reason.
        const auto linked = ! fs::is_symlink (fs::symlink_status (from, error))
                            && ::link (entry.source.getFullPathName().toRawUTF8(), entry.staged.getFullPathName().toRawUTF8()) == 0;
        if (! linked && ! copyData (entry.source, entry.staged, cancelled))
        {
            // The partial copy is not yet in `made`, so it is deleted here before undo() handles
            // the earlier ones.
            entry.staged.deleteFile();
            return undo();
        }
        made.push_back (entry.staged);
        // Recorded before the size check, so the identity is known even if the unit is undone
        // right after.
        entry.made = identityOf (entry.staged);

        if (fs::file_size (toPath (entry.staged), error) != fs::file_size (from, error) || error)
            return undo();
    }
    // An empty unit made nothing, so there is no folder entry to flush.
    if (! units[unit].empty())
        syncFolder (destination);
    return true;
}

juce::StringArray ContentMoveRecord::placeCopies() const
{
    juce::StringArray notPlaced;
    for (const auto& unit : units)
        for (const auto& entry : unit)
            if (entry.staged.existsAsFile() && isOwnCopy (entry)
                && ::rename (entry.staged.getFullPathName().toRawUTF8(), entry.target.getFullPathName().toRawUTF8()) != 0)
                notPlaced.add (entry.target.getFullPathName());
    syncFolder (destination);
    return notPlaced;
}

bool ContentMoveRecord::isInPlace (size_t unit) const
{
    // An empty unit counts as in place. When a source is gone, a regular file at the target
    // suffices, since there is nothing left to compare sizes with.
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
    // An empty unit answers true.
    for (const auto& entry : units[unit])
        if (! entry.source.existsAsFile())
            return false;
    return true;
}

juce::StringArray ContentMoveRecord::removeSources (size_t unit) const
{
    juce::StringArray left;
    // Nothing is deleted while any file of the unit is missing from its place; all the sources
    // still there are returned as left.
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
        // fs::remove answers false when nothing was removed, so a source that vanished meanwhile
        // is also reported as left.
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
            // Only this object's copy is deleted; a file put at the staged name by anything else
            // stays.
            if (isOwnCopy (entry))
                entry.staged.deleteFile();

            // Files are placed only once switched; a placed file goes only while its source,
            // the same data, is still there.
            if (state != State::switched || entry.existed || ! entry.target.existsAsFile() || ! entry.source.existsAsFile()
                || sameFolder (entry.source, entry.target) || entry.source.getSize() != entry.target.getSize())
                continue;
            entry.target.deleteFile();
        }
    }
    // One flush for the whole destination after all deletions, even when none happened.
    syncFolder (destination);
}
