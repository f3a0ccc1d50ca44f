/*
 * Reads the download folders and the saved download location from disk, for content-move tests to
 * compare before and after a move. The two folder readers look only at the folder's top level. The
 * two settings helpers each open their own PropertiesFile on the user settings file, so they read
 * or write what the file on disk holds, not what a reader already open in this process keeps.
 */
#include "support/SavedContent.h"

#include "foundation/Preferences.h"
#include "foundation/SharedConstants.h"

namespace testing_support
{
Files readFiles (const juce::File& folder, bool includeHidden)
{
    Files files;
    const auto what = juce::File::findFiles | (includeHidden ? 0 : juce::File::ignoreHiddenFiles);
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", what))
    {
        juce::MemoryBlock data;
        entry.getFile().loadFileAsData (data);
        files[entry.getFile().getFileName()] = data;
    }
    return files;
}

juce::StringArray hiddenFiles (const juce::File& folder)
{
    juce::StringArray names;
    // The ".*" pattern matches only names that begin with a dot, which is what makes a file hidden
    // on Linux.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, ".*", juce::File::findFiles))
        names.add (entry.getFile().getFileName());
    return names;
}

juce::String savedLocation()
{
    juce::PropertiesFile fresh (Preferences::getUserSettingsFile(), Preferences::makeStorageOptions());
    return fresh.getValue (SettingsKeys::downloadLocation);
}

bool saveLocation (const juce::File& folder)
{
    juce::PropertiesFile other (Preferences::getUserSettingsFile(), Preferences::makeStorageOptions());
    other.setValue (SettingsKeys::downloadLocation, folder.getFullPathName());
    return other.save();
}
} // namespace testing_support
