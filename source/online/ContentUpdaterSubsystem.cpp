/*
 * Compares the service's version document with the installed sets and moods and publishes the
 * newer ones to listeners across the process. Each instance starts a FetchContentVersions task
 * when constructed while logged in, and again on every login; checkExecutor keeps it to one check
 * at a time. The result comes back in onVersionsFetched, which runs findOutdated. When anything is
 * newer, it stores the result as the shared pending update and posts newContentAvailable. The
 * pending update, the listener list and every instance's checkExecutor are all guarded by one
 * recursive mutex in a function-local static.
 */
#include "online/ContentUpdaterSubsystem.h"

#include "content/MoodKitManager.h"
#include "content/SampleKitManager.h"
#include "foundation/Executor.h"
#include "foundation/Task.h"
#include "online/FetchContentVersionsTask.h"
#include "processor/AudioPluginAudioProcessor.h"

#include <unordered_map>

namespace
{
// Shared by every instance in the process.
struct SharedState
{
    // Recursive because onVersionsFetched holds it while calling sendNewContentAvailable, which
    // locks again. Listeners also run under it and may call addListener or removeListener from
    // inside their callback.
    std::recursive_mutex lock;
    // Set by sendNewContentAvailable and cleared by sendContentWasUpdated; empty means no update
    // is known.
    std::optional<ContentUpdaterSubsystem::ContentUpdateInfo> pending;
    juce::Array<ContentUpdaterSubsystem::Listener*> listeners;
};

// A function-local static, so it is built on first use and every instance and static method shares
// the same state.
SharedState& shared()
{
    static SharedState state;
    return state;
}

// Delivery is deferred through callAsync and reads the listener list only when it runs, so
// listeners registered after posting but before delivery are notified too.
void postToListeners (std::function<void (ContentUpdaterSubsystem::Listener&)> notification)
{
    async::Context::callAsync ([notification = std::move (notification)]
    {
        auto& s = shared();
        const std::lock_guard<std::recursive_mutex> lock (s.lock);
        // Walks from the end and clamps i after each call, so a listener that removes itself does
        // not skip another listener. With three listeners, if the last removes itself at i = 2,
        // the size becomes 2, i stays 2, --i gives 1, and the other two each still run once.
        for (int i = s.listeners.size(); --i >= 0;)
        {
            notification (*s.listeners.getUnchecked (i));
            i = std::min (i, s.listeners.size());
        }
    });
}

// Reads document[property] as an array of objects and returns the ids of installed items whose
// service version is strictly greater. With installed {a: 3} and the list [{id: a, version: 4},
// {id: b, version: 9}], the result is [a], because b is not installed.
template <typename Info>
juce::StringArray outdatedIds (const juce::var& document, const char* property, const std::vector<Info>& installed)
{
    // Of two installed entries with one id, the first counts.
    std::unordered_map<std::string, int> versions;
    for (const auto& item : installed)
        versions.emplace (item.id, item.version);

    juce::StringArray ids;
    const auto list = document.getProperty (property, {});
    if (! list.isArray())
        return ids;

    for (const auto& element : *list.getArray())
    {
        auto* object = element.getDynamicObject();
        if (object == nullptr || ! object->hasProperty ("id"))
            continue;
        const auto id = object->getProperty ("id").toString();
        const auto found = versions.find (id.toStdString());
        if (found == versions.end() || ! object->hasProperty ("version"))
            continue;
        // Strictly greater, so an equal version such as 3 against 3 is not counted as outdated.
        if ((int) object->getProperty ("version") > found->second)
            ids.add (id);
    }
    return ids;
}
} // namespace

ContentUpdaterSubsystem::ContentUpdaterSubsystem (AudioPluginAudioProcessor& p) : processor (p)
{
    auto& session = SessionManager::getInstance();
    session.addListener (this);
    if (session.isLoggedIn())
        checkForUpdates();
}

ContentUpdaterSubsystem::~ContentUpdaterSubsystem()
{
    // lifetime is invalidated before anything else is torn down. The executor is then released
    // under the shared lock, the same lock onVersionsFetched holds when it resets it.
    lifetime.invalidate();
    SessionManager::getInstance().removeListener (this);
    const std::lock_guard<std::recursive_mutex> lock (shared().lock);
    checkExecutor.reset();
}

void ContentUpdaterSubsystem::loggedIn()
{
    checkForUpdates();
}

void ContentUpdaterSubsystem::checkForUpdates()
{
    const std::lock_guard<std::recursive_mutex> lock (shared().lock);
    // A check already running makes this call a no-op, for example a login arriving while the
    // start-up check is still in flight.
    if (checkExecutor != nullptr)
        return;

    auto task = std::make_shared<FetchContentVersions::Task> (
        &processor.taskContext,
        async::whileAlive (lifetime, [this] (const async::ErrorResult& error, juce::var&& document)
                           { onVersionsFetched (error, std::move (document)); }));
    checkExecutor = processor.taskContext.run (task);
}

void ContentUpdaterSubsystem::onVersionsFetched (const async::ErrorResult& error, juce::var&& document)
{
    // On failure the executor is still cleared, so the next login can check again; a cancellation
    // is not logged.
    if (error.code)
    {
        if (! async::isCancelled (error.code))
            processor.logger.logError ("ContentUpdaterSubsystem::checkForUpdates", error);
        const std::lock_guard<std::recursive_mutex> lock (shared().lock);
        checkExecutor.reset();
        return;
    }

    // Computed before taking the lock, so only publishing and the reset hold it.
    const auto info = findOutdated (document, processor.getSampleKitManager().getScannedKits(),
                                    processor.getMoodKitManager().getScannedMoodKits());
    const std::lock_guard<std::recursive_mutex> lock (shared().lock);
    // When nothing is outdated, an earlier pending update is left as it was.
    if (! info.kitIds.isEmpty() || ! info.moodIds.isEmpty())
        sendNewContentAvailable (info);
    checkExecutor.reset();
}

ContentUpdaterSubsystem::ContentUpdateInfo ContentUpdaterSubsystem::findOutdated (const juce::var& document,
                                                                                  const std::vector<samplekit::SampleKitInfo>& kits,
                                                                                  const std::vector<moodkit::MoodKitInfo>& moods)
{
    return { outdatedIds (document, "kitsVersion", kits), outdatedIds (document, "moodsVersion", moods) };
}

std::optional<ContentUpdaterSubsystem::ContentUpdateInfo> ContentUpdaterSubsystem::getContentUpdateInfo()
{
    const std::lock_guard<std::recursive_mutex> lock (shared().lock);
    return shared().pending;
}

bool ContentUpdaterSubsystem::hasNewContent()
{
    const std::lock_guard<std::recursive_mutex> lock (shared().lock);
    return shared().pending.has_value();
}

void ContentUpdaterSubsystem::sendNewContentAvailable (const ContentUpdateInfo& info)
{
    const std::lock_guard<std::recursive_mutex> lock (shared().lock);
    shared().pending = info;
    postToListeners ([info] (Listener& l) { l.newContentAvailable (info); });
}

void ContentUpdaterSubsystem::sendContentWasUpdated()
{
    const std::lock_guard<std::recursive_mutex> lock (shared().lock);
    shared().pending.reset();
    postToListeners ([] (Listener& l) { l.contentWasUpdated(); });
}

// A null pointer is ignored, and a listener that is already registered is not added a second time.
void ContentUpdaterSubsystem::addListener (Listener* listener)
{
    const std::lock_guard<std::recursive_mutex> lock (shared().lock);
    if (listener != nullptr)
        shared().listeners.addIfNotAlreadyThere (listener);
}

void ContentUpdaterSubsystem::removeListener (Listener* listener)
{
    const std::lock_guard<std::recursive_mutex> lock (shared().lock);
    shared().listeners.removeFirstMatchingValue (listener);
}
