#pragma once

#include "content/MoodKit.h"
#include "content/MoodKitInfo.h"
#include "content/MoodKitListener.h"
#include "foundation/LifetimeGuard.h"
#include "foundation/RecursivePriorityMutex.h"
#include "processor/Manager.h"

#include <juce_events/juce_events.h>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace moodkit
{
// The moods of the download folder: scans them, loads one as the active mood, keeps the last
// error, saves and restores the active mood, and tells its listeners on the message thread.
//
// Scans and loads run on the caller's thread under one recursive lock; the getters copy under
// a second, short lock. The active mood is an immutable snapshot (it holds the open archive),
// so a listener or getter may keep using it while a later load replaces it.
class MoodKitManager final : public Manager
{
public:
    explicit MoodKitManager (const juce::String& folder);
    ~MoodKitManager();

    void scan();

    std::shared_ptr<const MoodKit> loadMoodKit (const juce::File& meta, const juce::File& mood);
    std::shared_ptr<const MoodKit> loadMoodKitById (const std::string& id);

    void saveState (std::vector<std::unique_ptr<juce::XmlElement>>& elements) override;
    bool loadState (const juce::XmlElement& state) override;

    void setMoodsDirectory (const juce::String& folder);
    juce::File getMoodsDirectory() const;
    // Null files for ids that are not a plain file name.
    juce::File getMoodFile (const juce::String& id) const;
    juce::File getMoodMetaFile (const juce::String& id) const;

    std::string getLastError() const;
    void clearLastError();
    std::vector<MoodKitInfo> getScannedMoodKits() const;
    std::shared_ptr<const MoodKit> getActiveMoodKit() const;

    // Meant for the message thread; safe from another thread while a notification runs.
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

private:
    void setLastError (const std::string& text);
    void post (std::function<void (MoodKitManager&)> notification);
    void callListeners (const std::function<void (Listener&)>& call);

    const std::string moodExtension;
    const std::string metaExtension;
    juce::File moodsFolder;
    std::string lastError;
    std::vector<MoodKitInfo> scannedMoods;
    juce::Array<Listener*> listeners;
    // Held while notifying: a listener may unregister from a host thread as it is destroyed.
    std::recursive_mutex listenersLock;
    std::shared_ptr<const MoodKit> activeMood;
    core::RecursivePriorityMutex lock; // scans, loads, state, folder changes
    mutable std::mutex dataLock;       // the fields above, for the getters; held only to copy
    core::LifetimeGuard lifetime;

    JUCE_DECLARE_NON_COPYABLE (MoodKitManager)
};
} // namespace moodkit
