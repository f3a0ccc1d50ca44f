/*
 * Finds moods in a folder and loads one as the active mood. scan lists the metadata files;
 * loadMoodKit opens a meta and mood pair through readMoodKit. Both publish under dataLock, then
 * tell listeners through post, which defers to the message thread and drops the call once the
 * manager is gone. The coarse `lock` serializes scans, loads, state save and restore, and folder
 * changes. dataLock guards only the published fields, and no method takes `lock` while holding
 * dataLock.
 */
#include "content/MoodKitManager.h"
#include "content/StaleTemporaries.h"

#include "content/ContentId.h"
#include "content/MoodKitReader.h"
#include "foundation/FileWatcher.h"
#include "foundation/SharedConstants.h"

namespace moodkit
{
namespace
{
const std::string assetsMissing { "Unable to find mood assets." };

juce::File folderFrom (const juce::String& path)
{
    // A relative path gives the empty File, which getMoodFile treats as no folder and which a scan
    // finds to be no directory.
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}
} // namespace

MoodKitManager::MoodKitManager (const juce::String& folder)
    : moodExtension (ContentFileNames::moodExtension),
      metaExtension (ContentFileNames::moodMetaExtension),
      moodsFolder (folderFrom (folder))
{
}

MoodKitManager::~MoodKitManager()
{
    lifetime.invalidate();
}

void MoodKitManager::post (std::function<void (MoodKitManager&)> notification)
{
    // Listeners see the state as it is at delivery, since the notifications below call getters
    // then rather than capturing values now.
    juce::MessageManager::callAsync ([this, token = lifetime.token(), notification = std::move (notification)]
    {
        token.ifAlive ([&] { notification (*this); });
    });
}

void MoodKitManager::callListeners (const std::function<void (Listener&)>& call)
{
    // Newest first; a listener may remove itself or others while being told.
    const std::lock_guard<std::recursive_mutex> guard (listenersLock);
    // For example, with three listeners, if the one at i = 2 removes itself and one other, size
    // becomes 1 and the next i = min(1, 0) = 0. The remaining listener is still told, and no index
    // passes the end. The lock is recursive, so a listener may add or remove on the same thread.
    for (int i = listeners.size() - 1; i >= 0; i = std::min (i - 1, listeners.size() - 1))
        call (*listeners.getUnchecked (i));
}

//==============================================================================
void MoodKitManager::scan()
{
    const std::lock_guard<core::RecursivePriorityMutex> scoped (lock);

    std::vector<MoodKitInfo> found;
    const auto folder = getMoodsDirectory();
    content::StaleTemporaries::removeFrom (folder);
    if (folder.isDirectory())
    {
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, juce::String ("*") + metaExtension, juce::File::findFiles))
        {
            const auto file = entry.getFile();
            try
            {
                auto stream = openMoodFileStream (file);
                if (stream == nullptr)
                    continue;
                const auto document = readJson (*stream);
                const auto title = document.find ("title");
                // A metadata file needs a non-empty string title, or it is skipped.
                if (title == document.end() || ! title->is_string() || title->get_ref<const std::string&>().empty())
                    continue;

                MoodKitInfo info;
                const auto id = document.find ("id");
                // A missing or null id falls back to the file name without its extension, so a
                // "forest" metadata file yields "forest". Ids failing isSafe are dropped so
                // getMoodFile is never handed one.
                info.id = id != document.end() && ! id->is_null() ? id->get<std::string>()
                                                                  : file.getFileNameWithoutExtension().toStdString();
                if (! content::ContentId::isSafe (info.id))
                    continue;
                info.title = title->get<std::string>();
                const auto version = document.find ("version");
                // A missing or null version means 1. A non-integer value throws, and the catch
                // skips the whole entry.
                info.version = version != document.end() && ! version->is_null() ? version->get<int>() : 1;
                info.lastModifiedMs = core::FileWatcher::getModificationTimeMs (file.getFullPathName());
                found.push_back (std::move (info));
            }
            catch (...)
            {
                // Unreadable or invalid metadata: skipped without a message.
            }
        }
    }

    {
        const std::lock_guard<std::mutex> data (dataLock);
        scannedMoods = std::move (found);
    }

    // The list is read at delivery, so if a newer scan finished first, listeners receive the newer
    // list both times.
    post ([] (MoodKitManager& m)
    {
        m.callListeners ([&m] (Listener& l) { l.moodKitsScanned (m.getScannedMoodKits()); });
    });
}

//==============================================================================
std::shared_ptr<const MoodKit> MoodKitManager::loadMoodKitById (const std::string& id)
{
    const std::lock_guard<core::RecursivePriorityMutex> scoped (lock);
    // An empty id returns null without setting an error.
    if (id.empty())
        return nullptr;

    const auto moodFile = getMoodFile (id);
    const auto metaFile = getMoodMetaFile (id);
    if (moodFile == juce::File() || metaFile == juce::File() || ! moodFile.existsAsFile() || ! metaFile.existsAsFile())
    {
        // Missing files set the error text but post no failure notification, since loadMoodKit is
        // never reached.
        setLastError (assetsMissing);
        return nullptr;
    }
    return loadMoodKit (metaFile, moodFile);
}

std::shared_ptr<const MoodKit> MoodKitManager::loadMoodKit (const juce::File& meta, const juce::File& mood)
{
    const std::lock_guard<core::RecursivePriorityMutex> scoped (lock);
    // A missing mood file returns null silently: no last error and no listener call.
    if (mood.getFullPathName().isEmpty() || ! mood.existsAsFile())
        return nullptr;

    auto metaStream = openMoodFileStream (meta);
    auto moodStream = openMoodFileStream (mood);

    // Posted before the read, so Loading reaches listeners ahead of the Loaded or LoadFailed that
    // follows.
    post ([] (MoodKitManager& m) { m.callListeners ([] (Listener& l) { l.onActiveMoodKitLoading(); }); });

    std::shared_ptr<const MoodKit> loaded;
    std::string failure;
    try
    {
        if (metaStream == nullptr)
            throw MoodKitException (ContentErrorTexts::moodJsonInvalid + ContentErrorTexts::failedToParseJson
                                    + "cannot open " + meta.getFullPathName().toStdString());
        if (moodStream == nullptr)
            throw MoodKitException (ContentErrorTexts::failedToOpenArchiveStream + mood.getFullPathName().toStdString());

        // readMoodKit takes the mood stream. The record is shared, so holders keep it alive after
        // another mood replaces it.
        auto record = std::make_shared<MoodKit> (readMoodKit (*metaStream, std::move (moodStream), mood));
        // An unsafe id counts as missing assets, and the active mood stays as it was.
        if (! content::ContentId::isSafe (record->id))
            failure = assetsMissing;
        else
            loaded = std::move (record);
    }
    catch (const MoodKitException& e)
    {
        failure = e.what();
    }
    catch (const std::exception& e)
    {
        failure = ContentErrorTexts::undefinedInternalError + e.what();
    }

    // On failure activeMood is unchanged. Listeners read getLastError at delivery, so a later
    // error can replace the text they get.
    if (loaded == nullptr)
    {
        setLastError (failure);
        post ([] (MoodKitManager& m)
        {
            m.callListeners ([&m] (Listener& l) { l.onActiveMoodKitLoadFailed (m.getLastError()); });
        });
        return nullptr;
    }

    {
        const std::lock_guard<std::mutex> data (dataLock);
        activeMood = loaded;
    }

    post ([] (MoodKitManager& m)
    {
        if (const auto active = m.getActiveMoodKit())
            m.callListeners ([&] (Listener& l) { l.onActiveMoodKitLoaded (*active); });
    });
    return loaded;
}

//==============================================================================
void MoodKitManager::saveState (std::vector<std::unique_ptr<juce::XmlElement>>& elements)
{
    const std::lock_guard<core::RecursivePriorityMutex> scoped (lock);
    auto element = std::make_unique<juce::XmlElement> ("MoodKitManager");
    if (const auto mood = getActiveMoodKit())
    {
        element->setAttribute ("ActiveKitId", juce::String::fromUTF8 (mood->id.c_str()));
        element->setAttribute ("LocationOnDisk", juce::String::fromUTF8 (mood->locationOnDisk.c_str()));
    }
    // The element is appended even with no active mood, just without attributes, so loadState
    // finds it and returns false.
    elements.push_back (std::move (element));
}

bool MoodKitManager::loadState (const juce::XmlElement& state)
{
    const std::lock_guard<core::RecursivePriorityMutex> scoped (lock);
    const auto* element = state.getChildByName ("MoodKitManager");
    if (element == nullptr)
        return false;

    // The id is tried first and resolves inside the current moods folder. The saved full path is
    // the fallback, so a mood from another folder can still load.
    if (element->hasAttribute ("ActiveKitId"))
        if (loadMoodKitById (element->getStringAttribute ("ActiveKitId").toStdString()) != nullptr)
            return true;

    if (element->hasAttribute ("LocationOnDisk"))
    {
        const auto location = element->getStringAttribute ("LocationOnDisk");
        if (juce::File::isAbsolutePath (location))
        {
            const juce::File saved (location);
            // withFileExtension replaces any extension on the saved path, so one location yields
            // both the mood and the metadata file names.
            const auto moodFile = saved.withFileExtension (moodExtension);
            const auto metaFile = saved.withFileExtension (metaExtension);
            if (moodFile.existsAsFile() && metaFile.existsAsFile() && loadMoodKit (metaFile, moodFile) != nullptr)
                return true;
        }
    }
    return false;
}

//==============================================================================
void MoodKitManager::setMoodsDirectory (const juce::String& folder)
{
    const std::lock_guard<core::RecursivePriorityMutex> scoped (lock);
    {
        const std::lock_guard<std::mutex> data (dataLock);
        // An unchanged folder returns without a rescan. Any other value, including a relative path
        // that becomes the empty File, replaces the folder.
        if (folder == moodsFolder.getFullPathName() && folderFrom (folder) == moodsFolder)
            return;
        moodsFolder = folderFrom (folder);
    }
    // Called after the inner block because scan calls getMoodsDirectory, which takes the
    // non-recursive dataLock.
    scan();
}

juce::File MoodKitManager::getMoodsDirectory() const
{
    const std::lock_guard<std::mutex> data (dataLock);
    return moodsFolder;
}

juce::File MoodKitManager::getMoodFile (const juce::String& id) const
{
    const auto folder = getMoodsDirectory();
    // The empty File for an unsafe id or an unset folder, which callers compare against
    // juce::File().
    if (! content::ContentId::isSafe (id.toStdString()) || folder == juce::File())
        return {};
    return folder.getChildFile (id).withFileExtension (moodExtension);
}

juce::File MoodKitManager::getMoodMetaFile (const juce::String& id) const
{
    const auto folder = getMoodsDirectory();
    if (! content::ContentId::isSafe (id.toStdString()) || folder == juce::File())
        return {};
    return folder.getChildFile (id).withFileExtension (metaExtension);
}

std::string MoodKitManager::getLastError() const
{
    const std::lock_guard<std::mutex> data (dataLock);
    return lastError;
}

void MoodKitManager::clearLastError()
{
    const std::lock_guard<std::mutex> data (dataLock);
    lastError.clear();
}

void MoodKitManager::setLastError (const std::string& text)
{
    const std::lock_guard<std::mutex> data (dataLock);
    lastError = text;
}

std::vector<MoodKitInfo> MoodKitManager::getScannedMoodKits() const
{
    const std::lock_guard<std::mutex> data (dataLock);
    return scannedMoods;
}

std::shared_ptr<const MoodKit> MoodKitManager::getActiveMoodKit() const
{
    const std::lock_guard<std::mutex> data (dataLock);
    return activeMood;
}

void MoodKitManager::addListener (Listener* listener)
{
    const std::lock_guard<std::recursive_mutex> guard (listenersLock);
    // Null and duplicate listeners are ignored, so each listener is told once per event.
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void MoodKitManager::removeListener (Listener* listener)
{
    const std::lock_guard<std::recursive_mutex> guard (listenersLock);
    listeners.removeFirstMatchingValue (listener);
}
} // namespace moodkit
