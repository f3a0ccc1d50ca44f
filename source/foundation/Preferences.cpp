#include "foundation/Preferences.h"

#include "foundation/SharedConstants.h"

#include <cstdlib>
#include <mutex>

#if JUCE_LINUX || JUCE_BSD
 #include <unistd.h>
#endif

namespace
{
const juce::String applicationName { "ORVEL Tessivane" };
const juce::String fileSuffix { ".settings" };
const juce::String folderName { "ORVEL/ORVEL Tessivane" };

std::mutex allUsersFolderMutex;
juce::File allUsersFolderOverride;

// The machine-wide configuration folder: the first entry of XDG_CONFIG_DIRS, else /etc/xdg.
juce::File machineConfigFolder()
{
    if (const char* dirs = std::getenv ("XDG_CONFIG_DIRS"))
    {
        const auto first = juce::String::fromUTF8 (dirs).upToFirstOccurrenceOf (":", false, false);
        if (juce::File::isAbsolutePath (first))
            return juce::File (first);
    }
    return juce::File ("/etc/xdg");
}

// Every process of this user takes the same lock around the settings file. On Linux JUCE keeps
// it as a file named after it in a folder all users share, so the name carries the user's id.
// One object serves the whole process: on POSIX, closing any descriptor of the lock file would
// release the process's lock.
juce::InterProcessLock& settingsFileLock()
{
   #if JUCE_LINUX || JUCE_BSD
    static juce::InterProcessLock lock (applicationName + " settings " + juce::String ((juce::int64) getuid()));
   #else
    static juce::InterProcessLock lock (applicationName + " settings");
   #endif
    return lock;
}
} // namespace

JUCE_IMPLEMENT_SINGLETON (Preferences)

juce::PropertiesFile::Options Preferences::makeStorageOptions()
{
    juce::PropertiesFile::Options storage;
    storage.applicationName = applicationName;
    storage.filenameSuffix = fileSuffix;
   #if JUCE_LINUX || JUCE_BSD
    storage.folderName = getUserApplicationSupportFolder().getFullPathName();
   #else
    storage.folderName = folderName;
   #endif
    storage.osxLibrarySubFolder = "Application Support";
    storage.commonToAllUsers = false;
    storage.ignoreCaseOfKeyNames = false;
    storage.doNotSave = false;
    storage.millisecondsBeforeSaving = 3000;
    storage.storageFormat = juce::PropertiesFile::storeAsXML;
    storage.processLock = &settingsFileLock();
    return storage;
}

juce::File Preferences::getUserSettingsFile()
{
    auto storage = makeStorageOptions();
    storage.commonToAllUsers = false;
    return storage.getDefaultFile();
}

juce::File Preferences::getAllUsersSettingsFile()
{
    juce::File folder;
    {
        std::lock_guard<std::mutex> lock (allUsersFolderMutex);
        folder = allUsersFolderOverride;
    }

    if (folder == juce::File())
    {
       #if JUCE_LINUX || JUCE_BSD
        folder = machineConfigFolder().getChildFile (folderName);
       #else
        auto storage = makeStorageOptions();
        storage.commonToAllUsers = true;
        return storage.getDefaultFile();
       #endif
    }

    return folder.getChildFile (applicationName + fileSuffix);
}

void Preferences::setAllUsersSettingsFolder (const juce::File& folder)
{
    std::lock_guard<std::mutex> lock (allUsersFolderMutex);
    allUsersFolderOverride = folder;
}

Preferences::Preferences()
{
    // The base class's own files, if it were ever asked for them, would save without merging:
    // they only read.
    auto readOnly = makeStorageOptions();
    readOnly.doNotSave = true;
    setStorageParameters (readOnly);

    // Opened now, so no two threads can race to open them later. The user file's fallback is
    // the machine-wide file (with an absolute folder name JUCE would look for that on the
    // user's own path).
    auto allUsersOptions = makeStorageOptions();
    allUsersOptions.commonToAllUsers = true;
    allUsersOptions.doNotSave = true;
    allUsersSettings = std::make_unique<juce::PropertiesFile> (getAllUsersSettingsFile(), allUsersOptions);

    userSettings = std::make_unique<SettingsFile> (getUserSettingsFile(), makeStorageOptions());
    userSettings->setFallbackPropertySet (allUsersSettings.get());
}

Preferences::~Preferences()
{
    // Deleting the file saves pending changes; it refers to the fallback, so it goes first.
    userSettings.reset();
    allUsersSettings.reset();
    closeFiles();
    clearSingletonInstance();
}

juce::String Preferences::readDownloadLocation()
{
    userSettings->refresh();
    return userSettings->getValue (SettingsKeys::downloadLocation, SettingsKeys::defaultDownloadLocation());
}

juce::String Preferences::readSavedDownloadLocation()
{
    return userSettings->getSavedValue (SettingsKeys::downloadLocation, SettingsKeys::defaultDownloadLocation());
}

bool Preferences::saveIfNeeded()
{
    return userSettings == nullptr || userSettings->saveIfNeeded();
}
