#include "foundation/SettingsFile.h"

#include "foundation/LockFile.h"

#include <functional>

SettingsFile::SettingsFile (const juce::File& settingsFile, const Options& fileOptions)
    : juce::PropertiesFile (settingsFile, fileOptions),
      storage (fileOptions),
      lastKnownFile (fileOptions.ignoreCaseOfKeyNames),
      lastSeen (fileOptions.ignoreCaseOfKeyNames)
{
    const juce::ScopedLock held (getLock());
    lastKnownFile = getAllProperties();
    lastSeen = lastKnownFile;
}

SettingsFile::~SettingsFile()
{
    saveIfNeeded();
    // The base class would write what is left unmerged; a failed save here is as lost as any.
    setNeedsToBeSaved (false);
}

bool SettingsFile::saveIfNeeded()
{
    const juce::ScopedLock held (getLock());
    return ! needsToBeSaved() || save();
}

juce::File SettingsFile::getLockFile (const juce::File& settingsFile)
{
    return settingsFile.getSiblingFile (settingsFile.getFileName() + ".lock");
}

void SettingsFile::guardKey (const juce::String& key)
{
    const juce::ScopedLock held (getLock());
    guardedKeys.addIfNotAlreadyThere (key, storage.ignoreCaseOfKeyNames);
}

bool SettingsFile::save()
{
    {
        // A save that cannot lock the file drops nothing either.
        const juce::ScopedLock held (getLock());
        lastSaveDropped = false;
    }
    return withFileLocked ([this]
    {
        auto& values = getAllProperties();
        const auto current = readFile();
        // A file that exists but cannot be read gives nothing to merge with: what this object
        // last knew of it stands in, so its unchanged values are written rather than dropped.
        const auto base = current.has_value() ? *current : lastKnownFile;

        bool dropped = false;
        const auto merged = withOwnChanges (base, dropped);

        // Set without a change notice: nothing changed that is this object's to save.
        values = merged;
        lastSeen = merged;
        lastKnownFile = base;
        if (! juce::PropertiesFile::save())
            return false;

        lastKnownFile = merged;
        lastSaveDropped = dropped;
        return ! dropped;
    });
}

bool SettingsFile::refresh()
{
    return withFileLocked ([this]
    {
        const auto current = readFile();
        if (! current.has_value())
            return false;

        // The merge a save makes, without the write.
        bool dropped = false;
        const auto merged = withOwnChanges (*current, dropped);
        getAllProperties() = merged;
        lastSeen = merged;
        lastKnownFile = *current;
        return true;
    });
}

bool SettingsFile::withFileLocked (const std::function<bool()>& work)
{
    const juce::ScopedLock held (getLock());
    // A description of its own each time: it waits for every other holder, also another
    // object of this process, and closing it lets go of this holder's lock only.
    LockFile fileLock (getLockFile (getFile()));
    if (! fileLock.lockWhole (true))
        return false;

    catchUpWithWrites();
    return work();
}

juce::String SettingsFile::getSavedValue (const juce::String& key, const juce::String& defaultValue)
{
    const juce::ScopedLock held (getLock());
    refresh();
    catchUpWithWrites();
    if (lastKnownFile.containsKey (key))
        return lastKnownFile[key];
    if (auto* fallback = getFallbackPropertySet())
        return fallback->getValue (key, defaultValue);
    return defaultValue;
}

juce::StringPairArray SettingsFile::withOwnChanges (const juce::StringPairArray& base, bool& dropped)
{
    const auto& values = getAllProperties();
    auto merged = base;
    dropped = false;

    // A guarded key another writer changed since this object read it keeps their value.
    const auto keepsTheirs = [&] (const juce::String& key, const juce::String* own)
    {
        if (! guardedKeys.contains (key, storage.ignoreCaseOfKeyNames))
            return false;
        const auto changed = base.containsKey (key) != lastKnownFile.containsKey (key) || base[key] != lastKnownFile[key];
        if (changed && (own == nullptr ? base.containsKey (key) : (! base.containsKey (key) || base[key] != *own)))
            dropped = true;
        return changed;
    };

    for (const auto& key : lastKnownFile.getAllKeys())
        if (! values.containsKey (key) && ! keepsTheirs (key, nullptr))
            merged.remove (juce::StringRef (key));
    for (int i = 0; i < values.size(); ++i)
    {
        const auto& key = values.getAllKeys()[i];
        const auto& value = values.getAllValues()[i];
        if ((! lastKnownFile.containsKey (key) || lastKnownFile[key] != value) && ! keepsTheirs (key, &value))
            merged.set (key, value);
    }
    return merged;
}

std::optional<juce::StringPairArray> SettingsFile::readFile() const
{
    if (! getFile().exists())
        return juce::StringPairArray (storage.ignoreCaseOfKeyNames);

    auto readOnly = storage;
    readOnly.doNotSave = true;
    readOnly.millisecondsBeforeSaving = -1;
    juce::PropertiesFile current (getFile(), readOnly);
    if (! current.isValidFile())
        return std::nullopt;
    return current.getAllProperties();
}

void SettingsFile::catchUpWithWrites()
{
    if (! needsToBeSaved())
        lastKnownFile = lastSeen;
}

void SettingsFile::propertyChanged()
{
    {
        const juce::ScopedLock held (getLock());
        catchUpWithWrites();
        lastSeen = getAllProperties();
    }

    if (storage.millisecondsBeforeSaving != 0)
    {
        juce::PropertiesFile::propertyChanged();
        return;
    }
    // The base class would save at once, unmerged.
    sendChangeMessage();
    setNeedsToBeSaved (true);
    saveIfNeeded();
}

void SettingsFile::timerCallback()
{
    saveIfNeeded();
}
