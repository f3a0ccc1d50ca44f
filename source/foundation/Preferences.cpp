#include "foundation/Preferences.h"

#include "foundation/SharedConstants.h"

#include <cstdlib>
#include <mutex>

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
    // No process lock: SettingsFile locks the file itself, so that copies of this code loaded
    // side by side in one host keep each other out too.
    storage.processLock = nullptr;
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
    // Only a move switches the location, and another process's move may have switched it
    // since this one read it: an older one is never written back.
    userSettings->guardKey (SettingsKeys::downloadLocation);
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
