#pragma once

#include "content/SampleKit.h"
#include "content/SampleKitInfo.h"
#include "content/SampleKitListener.h"
#include "foundation/LifetimeGuard.h"
#include "processor/Manager.h"

#include "content/KitArtworkManager.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

namespace async
{
class Context;
}

namespace samplekit
{
// The kit library of one plug-in instance: scans the kits folder, loads one kit as the active
// kit, keeps its artwork and the last error, saves and restores the active kit, and tells its
// listeners on the message thread.
//
// Scans and loads run on the caller's thread under one recursive lock. The data the getters
// return is guarded by a second, short lock, so the message thread never waits for a load that
// runs elsewhere; the active kit is an immutable snapshot that a reader may keep.
class SampleKitManager final : public Manager
{
public:
    SampleKitManager (async::Context& context, const juce::String& kitsFolder);
    ~SampleKitManager();

    void scan();

    std::shared_ptr<const SampleKit> loadSampleKit (const juce::File& metaFile, const juce::File& kitFile, bool applyParameters);
    std::shared_ptr<const SampleKit> loadSampleKitById (const std::string& kitId, bool applyParameters);

    void saveState (std::vector<std::unique_ptr<juce::XmlElement>>& elements) override;
    bool loadState (const juce::XmlElement& state) override { return loadState (state, true); }
    bool loadState (const juce::XmlElement& state, bool applyParameters);

    void setKitsDirectory (const juce::String& path);
    juce::File getKitsDirectory() const;
    // Null files for ids that are not a plain file name.
    juce::File getKitFile (const juce::String& kitId) const;
    juce::File getMetaFile (const juce::String& kitId) const;

    std::vector<SampleKitInfo> getScannedKits() const;
    std::unordered_set<std::string> getScannedKitIds() const;
    std::shared_ptr<const SampleKit> getActiveKit() const;
    std::string getLastError() const;
    void clearLastError();
    juce::Image getArtwork() const;

    KitArtwork::Manager& getArtworkManager() { return artworkManager; }
    std::error_code downloadArtwork (const std::string& kitId);
    bool isArtworkUpToDate (const std::string& kitId);

    // Meant for the message thread; safe from another thread while a notification runs.
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

private:
    void setLastError (const std::string& text);
    void takeCachedArtwork (const std::string& kitId, bool& downloadNeeded);
    void updateArtwork();
    void sendArtworkReady();
    void post (std::function<void (SampleKitManager&)> notification);

    const std::string kitExtension;
    const std::string metaExtension;
    juce::String kitsDirectory;
    std::string lastError;
    std::vector<SampleKitInfo> scannedKits;
    // Locked while notifying: a processor may unregister from a host thread as it is destroyed.
    juce::ListenerList<Listener, juce::Array<Listener*, juce::CriticalSection>> listeners;
    std::shared_ptr<const SampleKit> activeKit;
    KitArtwork::Manager artworkManager;
    juce::Image artwork;
    juce::CriticalSection lock;      // scans, loads, state, folder changes
    mutable std::mutex dataLock;     // the fields above, for the getters; held only to copy
    core::LifetimeGuard lifetime;    // posted notifications and artwork completions check it

    JUCE_DECLARE_NON_COPYABLE (SampleKitManager)
};
} // namespace samplekit
