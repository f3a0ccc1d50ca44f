#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <utility>
#include <vector>

// A move of the downloaded content, kept on disk while it runs, and the file work each of its
// steps does. A move copies every set and mood next to its place in the new folder under a
// hidden name while the old files stay as they are; only once all have arrived is the download
// location switched; then the copies take their names and the old files go. The record lets a
// start after a crash or a kill finish a switched move or clear the copies of one that was not,
// so every set is always whole in the folder the settings name.
class ContentMoveRecord
{
public:
    enum class State
    {
        copying,  // copies are being made; the setting names the old folder
        copied,   // every copy is complete; the setting is about to name the new folder
        switched  // the setting names the new folder; copies take their names, old files go
    };

    struct Entry
    {
        juce::File source; // the file in the old folder
        juce::File staged; // its copy in the new folder, under a hidden name until the switch
        juce::File target; // its place in the new folder
        bool existed = false; // a file was at the target before the move: never deleted by it
        // The copy this object made (device and inode), once made: a file of that name that is
        // not this one is left alone.
        mutable std::optional<std::pair<dev_t, ino_t>> made;
    };
    using Unit = std::vector<Entry>; // the files of one set or one mood: all or none

    juce::String id; // tells this move's record from any other's
    State state = State::copying;
    juce::File origin;
    juce::File destination;
    std::vector<Unit> units;

    // "Content Move.xml" in the per-user application folder.
    static juce::File getDefaultFile();

    // The hidden name a file's copy carries in `folder` until the switch.
    static juce::File stagedFileFor (const juce::File& source, const juce::File& folder);

    // Whether a file name is one of the content files a move takes along (a set's ".kit" or
    // ".meta", a mood's ".mood" or ".moodmeta", named by a content id).
    static bool isContentFileName (const juce::String& name);

    // The extension of the file that moves together with one of that extension (".kit" and
    // ".meta", ".mood" and ".moodmeta"); empty for any other.
    static juce::String partnerExtension (const juce::String& extension);

    // Replaces the file in one step (a complete file or the previous one, never a part);
    // false when it could not be written, or when read() would not take it back as it is.
    bool write (const juce::File& file) const;

    // What a record file holds (below).
    struct Found;
    static Found read (const juce::File& file);

    // Why read() would not take this record back as it is, once written (the check a settling
    // makes, on the text that would be written); empty when it would.
    juce::String problemOnceWritten() const;

    // Why the record cannot be acted on, or empty when it can: every path absolute and plain;
    // two different folders; every source directly in the origin, every target directly in the
    // destination under the same name, a content file by its name, its staged copy the one that
    // belongs to it; a unit is at most one file or the two of one set or one mood; no target
    // twice.
    juce::String problemWith() const;

    // Moves a damaged record out of the way under a name of its own beside it, so nothing acts
    // on it again and it can still be looked at. The new file, or an empty File when it could
    // not be moved.
    static juce::File setAside (const juce::File& file);

    // Deletes the record file only while it still holds this record; true when it is gone.
    bool deleteIfOwn (const juce::File& file) const;

    // Copies the unit's files to their hidden names: a second link to the same data within
    // one file system, a complete copy across file systems. The sources are not touched. On
    // failure or when `cancelled` turns true, what was made goes again and the answer is false.
    bool stageUnit (size_t unit, const std::atomic<bool>& cancelled) const;

    // Gives every complete copy its name, replacing what was there; the target names that
    // could not be given (the copy stays where it is).
    juce::StringArray placeCopies() const;

    // Each file of the unit is at its place, as large as its source when that is still there.
    bool isInPlace (size_t unit) const;
    // Each source of the unit is still there.
    bool hasSources (size_t unit) const;

    // Deletes the unit's sources once it is in place; the paths that could not be deleted.
    juce::StringArray removeSources (size_t unit) const;

    // Undoes the copies: the hidden ones go, and so do placed files no earlier file stood in
    // for and whose source is still there. Nothing that may be the only copy of a file goes.
    void removeCopies() const;

    static juce::String toString (State state);

private:
    // The staged file is the copy this object made, or one made by the move a record read
    // from disk describes.
    bool isOwnCopy (const Entry& entry) const;

    std::unique_ptr<juce::XmlElement> toXml() const;
    static Found fromXml (const juce::XmlElement* root);
};

// A record is trusted only when every entry fits the move it describes (see problemWith);
// anything else found at the place of a record is damaged.
struct ContentMoveRecord::Found
{
    enum class Kind
    {
        none,    // no record
        valid,   // `record` holds it
        damaged  // `problem` says what is wrong with it
    };
    Kind kind = Kind::none;
    std::optional<ContentMoveRecord> record;
    juce::String problem;
};
