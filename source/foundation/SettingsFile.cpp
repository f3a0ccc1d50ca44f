#include "foundation/SettingsFile.h"

#include <functional>
#include <memory>
#include <mutex>

namespace
{
// JUCE's inter-process lock keeps other processes out, not other threads of the process that
// holds it: saves within one process take this as well.
std::mutex& saveMutex()
{
    static std::mutex mutex;
    return mutex;
}
} // namespace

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

bool SettingsFile::save()
{
    return withFileLocked ([this]
    {
        auto& values = getAllProperties();
        const auto current = readFile();
        // A file that exists but cannot be read gives nothing to merge with: what this object
        // last knew of it stands in, so its unchanged values are written rather than dropped.
        const auto base = current.has_value() ? *current : lastKnownFile;

        const auto merged = withOwnChanges (base);

        // Set without a change notice: nothing changed that is this object's to save.
        values = merged;
        lastSeen = merged;
        lastKnownFile = base;
        if (! juce::PropertiesFile::save())
            return false;

        lastKnownFile = merged;
        return true;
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
        const auto merged = withOwnChanges (*current);
        getAllProperties() = merged;
        lastSeen = merged;
        lastKnownFile = *current;
        return true;
    });
}

bool SettingsFile::withFileLocked (const std::function<bool()>& work)
{
    const juce::ScopedLock held (getLock());
    const std::lock_guard<std::mutex> inProcess (saveMutex());

    std::unique_ptr<juce::InterProcessLock::ScopedLockType> acrossProcesses;
    if (storage.processLock != nullptr)
    {
        acrossProcesses = std::make_unique<juce::InterProcessLock::ScopedLockType> (*storage.processLock);
        if (! acrossProcesses->isLocked())
            return false;
    }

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

juce::StringPairArray SettingsFile::withOwnChanges (const juce::StringPairArray& base)
{
    const auto& values = getAllProperties();
    auto merged = base;
    for (const auto& key : lastKnownFile.getAllKeys())
        if (! values.containsKey (key))
            merged.remove (juce::StringRef (key));
    for (int i = 0; i < values.size(); ++i)
    {
        const auto& key = values.getAllKeys()[i];
        const auto& value = values.getAllValues()[i];
        if (! lastKnownFile.containsKey (key) || lastKnownFile[key] != value)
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
