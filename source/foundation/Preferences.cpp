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
    setStorageParameters (makeStorageOptions());

   #if JUCE_LINUX || JUCE_BSD
    // With an absolute folder name JUCE opens its all-users file on the user's own path, so the
    // user file gets the machine-wide file as its fallback here instead. Opening now also means
    // no two threads can race to open the files later.
    if (auto* user = getUserSettings())
    {
        auto allUsersOptions = makeStorageOptions();
        allUsersOptions.commonToAllUsers = true;
        allUsersOptions.doNotSave = true;
        allUsersSettings = std::make_unique<juce::PropertiesFile> (getAllUsersSettingsFile(), allUsersOptions);
        user->setFallbackPropertySet (allUsersSettings.get());
    }
   #endif
}

Preferences::~Preferences()
{
    // Deleting the files saves pending changes; the user file refers to the fallback, so it goes first.
    closeFiles();
    allUsersSettings.reset();
    clearSingletonInstance();
}
