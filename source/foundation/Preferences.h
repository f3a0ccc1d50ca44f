#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include "foundation/SettingsFile.h"

#include <memory>

// The instrument's one settings store, shared by every plug-in instance in the process.
// Readers and writers go through getUserSettings() with the keys and defaults of SettingsKeys;
// the file is written 3000 ms after the last change and when this object is deleted, each
// time merged with what other processes wrote to it meanwhile (see SettingsFile).
// getCommonSettings() is not for use here: on Linux it names the user's own file.
class Preferences : public juce::ApplicationProperties,
                    public juce::DeletedAtShutdown
{
public:
    ~Preferences() override;

    // Made on first use, without a lock: the first call must happen on one thread before any
    // other thread can ask (the first processor's constructor does it on the message thread).
    JUCE_DECLARE_SINGLETON_SINGLETHREADED (Preferences, false)

    // The user's settings file, opened with this object. It hides the base class's accessor,
    // whose file would save without merging: keep the pointer as this type (auto*), so its
    // saveIfNeeded() merges too. Never null.
    SettingsFile* getUserSettings() const noexcept { return userSettings.get(); }

    // Writes pending changes now rather than after the delay; false when that failed.
    bool saveIfNeeded();

    // "downloadLocation" as the settings file holds it now: another process's move may have
    // changed it, so what other processes wrote is taken in first (this process's own unsaved
    // change stays). The default location when none is set. Any thread.
    juce::String readDownloadLocation();
    // The same as the file holds it, without this process's own unsaved change: what every
    // other process reads.
    juce::String readSavedDownloadLocation();

    // The storage parameters of the settings file. On Linux the folder name is the absolute
    // per-user folder, since JUCE would otherwise put a relative one straight into $HOME.
    // They name no process lock: the settings file takes its own (SettingsFile).
    static juce::PropertiesFile::Options makeStorageOptions();

    // The user's settings file, "ORVEL Tessivane.settings" in the per-user application folder.
    static juce::File getUserSettingsFile();

    // The settings file shared by all users of the machine; a key the user file lacks is read
    // from here. The system never writes it.
    static juce::File getAllUsersSettingsFile();

    // Points the all-users file at another folder for objects made afterwards; an empty File
    // restores the machine's folder. Tests use it, since the machine-wide folder is not theirs.
    static void setAllUsersSettingsFolder (const juce::File& folder);

private:
    Preferences();

    std::unique_ptr<juce::PropertiesFile> allUsersSettings;
    std::unique_ptr<SettingsFile> userSettings;

    JUCE_DECLARE_NON_COPYABLE (Preferences)
};
