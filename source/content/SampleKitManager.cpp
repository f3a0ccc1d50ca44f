/*
 * Keeps the kits of one folder: it scans their metadata into SampleKitInfo entries, loads one kit
 * as the active shared snapshot, records the last error, tracks the kit's artwork, and saves or
 * restores the active kit. Scans, loads, state and folder changes run on the caller's thread under
 * lock. The fields the getters copy are guarded by dataLock, which is held only to copy. Every
 * listener notification goes through post, which delivers it on the message thread while the
 * lifetime token is alive. After a load, the cached artwork is taken at once; if it is missing or
 * stale, it is fetched asynchronously and artworkReady follows.
 */
#include "content/SampleKitManager.h"
#include "content/StaleTemporaries.h"

#include "content/ContentId.h"
#include "content/SampleKitErrorTexts.h"
#include "content/SampleKitReader.h"
#include "foundation/FileWatcher.h"
#include "foundation/SharedConstants.h"

namespace samplekit
{
// The folder is stored as given; a relative path makes getKitsDirectory return a null File, so
// scans find nothing.
SampleKitManager::SampleKitManager (async::Context& context, const juce::String& kitsFolder)
    : kitExtension (ContentFileNames::kitExtension),
      metaExtension (ContentFileNames::metaExtension),
      kitsDirectory (kitsFolder)
      , artworkManager (context)
{
}

SampleKitManager::~SampleKitManager()
{
    // Queued notifications and artwork completions must not reach a manager being destroyed.
    lifetime.invalidate();
}

// The notification runs later on the message thread and only if the manager has not been
// destroyed. It receives the manager, so it reads current state at delivery rather than at
// posting.
void SampleKitManager::post (std::function<void (SampleKitManager&)> notification)
{
    juce::MessageManager::callAsync ([this, token = lifetime.token(), notification = std::move (notification)]
    {
        token.ifAlive ([&] { notification (*this); });
    });
}

//==============================================================================
void SampleKitManager::scan()
{
    // juce::ScopedLock re-enters, so setKitsDirectory can call scan while already holding the
    // lock.
    const juce::ScopedLock scoped (lock);

    std::vector<SampleKitInfo> found;
    const juce::File folder (getKitsDirectory());
    content::StaleTemporaries::removeFrom (folder);
    if (folder.isDirectory())
    {
        // Not recursive: only files directly in the folder whose names end with the metadata
        // extension are read.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, juce::String ("*") + metaExtension, juce::File::findFiles))
        {
            const auto file = entry.getFile();
            try
            {
                auto stream = openKitFileStream (file);
                if (stream == nullptr)
                    continue;
                const auto document = readJson (*stream, KitSchema::metadata);
                // An entry without a non-empty string "name" is left out of the list.
                if (! document.is_object())
                    continue;
                const auto name = document.find ("name");
                if (name == document.end() || ! name->is_string() || name->get_ref<const std::string&>().empty())
                    continue;

                SampleKitInfo info;
                const auto id = document.find ("id");
                info.id = id != document.end() && ! id->is_null() ? id->get<std::string>()
                                                                  : file.getFileNameWithoutExtension().toStdString();
                // An id that cannot name a file could never be loaded: do not offer it.
                if (! content::ContentId::isSafe (info.id))
                    continue;
                info.name = name->get<std::string>();
                const auto version = document.find ("version");
                // A missing or null version counts as 1; a non-numeric one throws and the catch
                // below drops the entry.
                info.version = version != document.end() && ! version->is_null() ? version->get<int>() : 1;
                info.lastModified = core::FileWatcher::getModificationTimeMs (file.getFullPathName());
                found.push_back (std::move (info));
            }
            catch (...)
            {
                // An unreadable or invalid metadata file is skipped; the scan goes on.
            }
        }
    }

    {
        // The list is replaced whole, so a missing folder leaves it empty.
        const std::lock_guard<std::mutex> data (dataLock);
        scannedKits = std::move (found);
    }

    post ([] (SampleKitManager& m)
    {
        // getScannedKits runs at delivery, so listeners receive the newest list, which may come
        // from a later scan.
        m.listeners.call ([&m] (Listener& l) { l.sampleKitsScanned (m.getScannedKits()); });
    });
}

//==============================================================================
std::shared_ptr<const SampleKit> SampleKitManager::loadSampleKitById (const std::string& kitId, bool applyParameters)
{
    const juce::ScopedLock scoped (lock);
    // An empty id returns null without setting an error or notifying.
    if (kitId.empty())
        return nullptr;

    const auto kitFile = getKitFile (kitId);
    const auto metaFile = getMetaFile (kitId);
    // An unsafe id gives null Files here, so it ends in assetsMissing like a missing file.
    if (kitFile == juce::File() || metaFile == juce::File() || ! kitFile.existsAsFile() || ! metaFile.existsAsFile())
    {
        setLastError (SampleKitErrorTexts::assetsMissing);
        return nullptr;
    }
    return loadSampleKit (metaFile, kitFile, applyParameters);
}

std::shared_ptr<const SampleKit> SampleKitManager::loadSampleKit (const juce::File& metaFile, const juce::File& kitFile, bool applyParameters)
{
    const juce::ScopedLock scoped (lock);
    // A missing kit file returns null silently, with no error and no notification; the metadata
    // file is not checked here.
    if (kitFile.getFullPathName().isEmpty() || ! kitFile.existsAsFile())
        return nullptr;

    // Posted before reading, so listeners see Loading before the matching Loaded or Failed.
    post ([] (SampleKitManager& m) { m.listeners.call ([] (Listener& l) { l.onActiveSampleKitLoading(); }); });

    std::shared_ptr<const SampleKit> loaded;
    std::string failure;
    try
    {
        auto kit = std::make_shared<SampleKit> (readSampleKit (metaFile, kitFile));
        // The id names the artwork cache file and comes back through the page: same rule as for ids.
        if (! content::ContentId::isSafe (kit->id))
            failure = SampleKitErrorTexts::assetsMissing;
        else
            loaded = std::move (kit);
    }
    catch (const SampleKitException& e)
    {
        failure = e.what();
    }
    catch (const std::exception& e)
    {
        // Exhausted memory or a failure inside the ZIP reader: report it like the reader's own.
        failure = std::string (SampleKitErrorTexts::internalError) + e.what();
    }

    // On failure the previous active kit stays in place.
    if (loaded == nullptr)
    {
        setLastError (failure);
        post ([] (SampleKitManager& m)
        {
            // The error is read at delivery, so a later setLastError or clearLastError changes
            // what listeners receive.
            m.listeners.call ([&m] (Listener& l) { l.onActiveSampleKitLoadFailed (m.getLastError()); });
        });
        return nullptr;
    }

    {
        const std::lock_guard<std::mutex> data (dataLock);
        activeKit = loaded;
    }

    bool downloadNeeded = false;
    // Example: no valid cached image, or one that isUpToDate rejects, sets downloadNeeded and
    // starts updateArtwork below.
    takeCachedArtwork (loaded->id, downloadNeeded);

    post ([applyParameters] (SampleKitManager& m)
    {
        // Read at delivery time; the snapshot lives through every call even if another load replaces it.
        if (const auto kit = m.getActiveKit())
            m.listeners.call ([&] (Listener& l) { l.onActiveSampleKitLoaded (*kit, applyParameters); });
    });

    if (downloadNeeded)
        updateArtwork();

    return loaded;
}

//==============================================================================
void SampleKitManager::takeCachedArtwork (const std::string& kitId, bool& downloadNeeded)
{
    std::error_code error;
    const auto image = artworkManager.loadCachedImage (kitId, error);
    // The error code is ignored; only the image's validity and isUpToDate decide.
    downloadNeeded = ! image.isValid() || ! artworkManager.isUpToDate (kitId);
    const std::lock_guard<std::mutex> data (dataLock);
    // An invalid cached image clears artwork, so a previous kit's picture is not shown with the
    // new kit.
    if (! image.isValid())
        artwork = {};
    else if (image != artwork)
        artwork = image;
}

void SampleKitManager::updateArtwork()
{
    // Works on whichever kit is active now, which may be newer than the one whose load called it.
    const auto kit = getActiveKit();
    if (kit == nullptr)
    {
        sendArtworkReady();
        return;
    }

    // The token lets the completion do nothing once the manager is gone.
    artworkManager.getImage (kit->id, [this, token = lifetime.token()] (const async::ErrorResult& result, juce::Image image)
    {
        token.ifAlive ([&]
        {
            // Artwork changes only on success with a valid image, yet artworkReady is sent in
            // every case, so listeners always get an answer.
            if (result.code.value() == 0 && image.isValid())
            {
                const std::lock_guard<std::mutex> data (dataLock);
                if (image != artwork)
                    artwork = image;
            }
            sendArtworkReady();
        });
    });
}

void SampleKitManager::sendArtworkReady()
{
    post ([] (SampleKitManager& m) { m.listeners.call ([] (Listener& l) { l.artworkReady(); }); });
}

std::error_code SampleKitManager::downloadArtwork (const std::string& kitId)
{
    return artworkManager.downloadArtwork (kitId);
}

bool SampleKitManager::isArtworkUpToDate (const std::string& kitId)
{
    return artworkManager.isUpToDate (kitId);
}

//==============================================================================
void SampleKitManager::saveState (std::vector<std::unique_ptr<juce::XmlElement>>& elements)
{
    const juce::ScopedLock scoped (lock);
    // The element is added even with no active kit, and then it carries no attributes.
    auto element = std::make_unique<juce::XmlElement> ("SampleKitManager");
    if (const auto kit = getActiveKit())
    {
        element->setAttribute ("ActiveKitId", juce::String::fromUTF8 (kit->id.c_str()));
        element->setAttribute ("LocationOnDisk", juce::String::fromUTF8 (kit->location.c_str()));
    }
    elements.push_back (std::move (element));
}

bool SampleKitManager::loadState (const juce::XmlElement& state, bool applyParameters)
{
    const juce::ScopedLock scoped (lock);
    const auto* element = state.getChildByName ("SampleKitManager");
    if (element == nullptr)
        return false;

    // The id in the current folder is tried first; the saved location is the fallback.
    if (element->hasAttribute ("ActiveKitId"))
        if (loadSampleKitById (element->getStringAttribute ("ActiveKitId").toStdString(), applyParameters) != nullptr)
            return true;

    if (element->hasAttribute ("LocationOnDisk"))
    {
        // Where the kit was when the project was saved, e.g. before the download folder moved.
        const auto location = element->getStringAttribute ("LocationOnDisk");
        // A relative saved location is ignored.
        if (juce::File::isAbsolutePath (location))
        {
            const juce::File saved (location);
            // Both files are derived from the saved location by swapping its extension, so they
            // must still sit side by side.
            const auto kitFile = saved.withFileExtension (kitExtension);
            const auto metaFile = saved.withFileExtension (metaExtension);
            if (kitFile.existsAsFile() && metaFile.existsAsFile())
                return loadSampleKit (metaFile, kitFile, applyParameters) != nullptr;
        }
    }
    return false;
}

//==============================================================================
void SampleKitManager::setKitsDirectory (const juce::String& path)
{
    const juce::ScopedLock scoped (lock);
    {
        const std::lock_guard<std::mutex> data (dataLock);
        // An unchanged path returns without rescanning; leaving the block releases both locks.
        if (path == kitsDirectory)
            return;
        kitsDirectory = path;
    }
    scan();
}

juce::File SampleKitManager::getKitsDirectory() const
{
    const std::lock_guard<std::mutex> data (dataLock);
    // An empty or relative path gives a null File, which getKitFile and getMetaFile pass on.
    return juce::File::isAbsolutePath (kitsDirectory) ? juce::File (kitsDirectory) : juce::File();
}

juce::File SampleKitManager::getKitFile (const juce::String& kitId) const
{
    // An id that is not safe yields a null File, never a path outside the folder.
    if (! content::ContentId::isSafe (kitId.toStdString()))
        return {};
    const auto folder = getKitsDirectory();
    return folder == juce::File() ? juce::File() : folder.getChildFile (kitId + juce::String (kitExtension));
}

juce::File SampleKitManager::getMetaFile (const juce::String& kitId) const
{
    if (! content::ContentId::isSafe (kitId.toStdString()))
        return {};
    const auto folder = getKitsDirectory();
    return folder == juce::File() ? juce::File() : folder.getChildFile (kitId + juce::String (metaExtension));
}

std::vector<SampleKitInfo> SampleKitManager::getScannedKits() const
{
    const std::lock_guard<std::mutex> data (dataLock);
    return scannedKits;
}

std::unordered_set<std::string> SampleKitManager::getScannedKitIds() const
{
    std::unordered_set<std::string> ids;
    // Ids that appear twice in the scan collapse into one entry.
    for (const auto& info : getScannedKits())
        ids.insert (info.id);
    return ids;
}

std::shared_ptr<const SampleKit> SampleKitManager::getActiveKit() const
{
    const std::lock_guard<std::mutex> data (dataLock);
    return activeKit;
}

std::string SampleKitManager::getLastError() const
{
    const std::lock_guard<std::mutex> data (dataLock);
    return lastError;
}

void SampleKitManager::clearLastError()
{
    const std::lock_guard<std::mutex> data (dataLock);
    lastError.clear();
}

void SampleKitManager::setLastError (const std::string& text)
{
    const std::lock_guard<std::mutex> data (dataLock);
    lastError = text;
}

juce::Image SampleKitManager::getArtwork() const
{
    const std::lock_guard<std::mutex> data (dataLock);
    return artwork;
}

void SampleKitManager::addListener (Listener* listener)
{
    // A null listener is ignored.
    if (listener != nullptr)
        listeners.add (listener);
}

void SampleKitManager::removeListener (Listener* listener)
{
    listeners.remove (listener);
}
} // namespace samplekit
