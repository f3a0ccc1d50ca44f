#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <optional>

// A settings file that several writers share: the Standalone beside a plug-in in a host, two
// hosts, or two plug-in formats loaded into one host (each with its own copy of this code).
// Each save re-reads the file under the file's lock and writes this object's own changes (keys
// set to another value, keys removed) onto what is there, so a writer never writes back a value
// that another one changed after it read the file. The values then held are the merged ones, so
// this object also picks up the others' changes.
//
// The lock is a lock file beside the settings file, locked whole through a file description of
// each object's own (LockFile): every object, in this process or another, in this copy of the
// code or another, waits for the one that holds it. The options' process lock is not used.
//
// JUCE's save() and saveIfNeeded() are not virtual: save through this type (auto* from
// Preferences::getUserSettings()), never through a juce::PropertiesFile pointer, which writes
// all of this object's values unmerged. The delayed save and the save at deletion merge.
class SettingsFile : public juce::PropertiesFile
{
public:
    SettingsFile (const juce::File& settingsFile, const Options& fileOptions);
    ~SettingsFile() override;

    // Write at once, merging as above; false when the file could not be locked or written
    // (the changes stay pending and go with the next save), or when a change of a guarded key
    // was dropped (below).
    bool save();
    bool saveIfNeeded();

    // Whether the last save dropped a change of a guarded key. The file was written then, and
    // this object holds the other writer's value: a caller must not put its own back.
    bool droppedAChange() const noexcept { return lastSaveDropped; }

    // A change this object makes to the key is written only onto the value it was made over:
    // when another writer saved another value meanwhile, theirs stands, and this change is
    // dropped (a save then answers false, and a refresh takes theirs in). For a value that
    // must never go back to an older one, such as the download location a move switched.
    void guardKey (const juce::String& key);

    // The lock file of a settings file: every writer of that file locks it.
    static juce::File getLockFile (const juce::File& settingsFile);

    // Takes in what other processes wrote to the file since this object last read or wrote
    // it, keeping this object's own unsaved changes; writes nothing. False, with the values as
    // they were, when the file could not be locked or read.
    bool refresh();

    // The value as the file holds it now (refreshed first; as last read when the file cannot
    // be read), leaving out this object's own unsaved change; the fallback's value or the
    // default when the file has none.
    juce::String getSavedValue (const juce::String& key, const juce::String& defaultValue);

protected:
    void propertyChanged() override;

private:
    void timerCallback() override;

    // The file's values as they are now: empty when there is no file, nothing when it exists
    // but cannot be read.
    std::optional<juce::StringPairArray> readFile() const;

    // With nothing pending, the values last seen are on disk, whether this class wrote them or
    // the base class's own save did. Called with the lock held, before values are compared.
    void catchUpWithWrites();

    // Runs `work` with this object's lock and the file's locks within and across processes
    // held, caught up with writes; false, without running it, when the file could not be
    // locked across processes.
    bool withFileLocked (const std::function<bool()>& work);

    // `base` with this object's own changes (keys set to another value, keys removed) on it;
    // true in `dropped` when a guarded key's change was left out.
    juce::StringPairArray withOwnChanges (const juce::StringPairArray& base, bool& dropped);

    const Options storage;
    // The file's values as this object last read or wrote them: where its values differ from
    // these is its own change. And its values as of the last change notice.
    juce::StringPairArray lastKnownFile;
    juce::StringPairArray lastSeen;
    juce::StringArray guardedKeys;
    bool lastSaveDropped = false;

    JUCE_DECLARE_NON_COPYABLE (SettingsFile)
};
