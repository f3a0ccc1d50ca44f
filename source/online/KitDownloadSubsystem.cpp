/*
 * Drives set and mood downloads for the page. downloadKit first asks which mood a set belongs to;
 * downloadMood installs that mood when it has not been scanned and queues sets behind it;
 * downloadKitInternal then fetches each set. downloadAllKits asks for a mood's set list and sends
 * the missing sets down the same path. Four maps hold the running executors by id, so a second
 * request for a busy id is dropped, and each completion removes only its own entry through its
 * ExecutorCell. Every notification leaves later on the message thread through postTo, behind the
 * lifetime token.
 */
#include "online/KitDownloadSubsystem.h"

#include "content/MoodKitManager.h"
#include "foundation/Executor.h"
#include "foundation/Task.h"
#include "online/DownloadKitTask.h"
#include "online/DownloadMoodTask.h"
#include "online/FetchKitMoodIdTask.h"
#include "online/FetchMoodKitsTask.h"
#include "processor/AudioPluginAudioProcessor.h"
#include "ui/editor/AlertDialog.h"

KitDownloadSubsystem::KitDownloadSubsystem (AudioPluginAudioProcessor& p)
    : processor (p),
      // The alert closes with the editor it shows over.
      showAlert ([this] (const juce::String& title, const juce::String& message, const juce::String& buttonText)
                 { AlertDialog::show (title, message, buttonText, processor.getActiveEditor()); })
{
    processor.getSampleKitManager().addListener (this);
}

KitDownloadSubsystem::~KitDownloadSubsystem()
{
    // Completions and notifications still queued must find nothing to call; a completion
    // running right now on the message thread finishes first.
    lifetime.invalidate();
    processor.getSampleKitManager().removeListener (this);
    // Clearing the maps drops every running executor. Their completions then meet the invalidated
    // guard and call nothing.
    listeners.clear();
    moodDownloads.clear();
    moodKitFetches.clear();
    kitMoodIdFetches.clear();
    kitDownloads.clear();
}

void KitDownloadSubsystem::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void KitDownloadSubsystem::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void KitDownloadSubsystem::setAlertFunction (AlertFunction function)
{
    showAlert = std::move (function);
}

//==============================================================================
bool KitDownloadSubsystem::holds (const ExecutorPtr& entry, const ExecutorCell& own)
{
    // Compared by owner, so an executor that is gone is never mistaken for a newer one that
    // happens to live at the same address.
    return entry != nullptr && own != nullptr && ! own->owner_before (entry) && ! entry.owner_before (*own);
}

void KitDownloadSubsystem::removeOwn (ExecutorMap& map, const juce::String& id, const ExecutorCell& own)
{
    // Erases only this task's own entry. A newer request for the same id, made after a stop erased
    // the old entry, keeps running.
    const auto it = map.find (id);
    if (it != map.end() && holds (it->second, own))
        map.erase (it);
}

template <typename Fn>
auto KitDownloadSubsystem::guarded (Fn&& fn)
{
    // A wrapped completion is skipped once the lifetime has been invalidated.
    return async::whileAlive (lifetime, std::forward<Fn> (fn));
}

//==============================================================================
void KitDownloadSubsystem::downloadKit (const juce::String& kitId)
{
    // Only one mood-id fetch per set at a time. A set that is already downloading is caught later,
    // in downloadKitInternal.
    if (kitMoodIdFetches.find (kitId) != kitMoodIdFetches.end())
        return;

    // Filled after run returns, and shared so the completion sees the executor written afterwards.
    auto own = std::make_shared<std::weak_ptr<async::Executor>>();
    auto task = std::make_shared<FetchKitMoodId::Task> (
        &processor.taskContext, kitId,
        guarded ([this, kitId, own] (const async::ErrorResult& result, juce::String&& moodId)
                 { onKitMoodIdFetched (kitId, own, result, std::move (moodId)); }));

    auto executor = processor.taskContext.run (task);
    *own = executor;
    kitMoodIdFetches[kitId] = std::move (executor);
}

void KitDownloadSubsystem::onKitMoodIdFetched (const juce::String& kitId, const ExecutorCell& own,
                                               const async::ErrorResult& result, juce::String&& moodId)
{
    // Removed before any reporting, whatever the outcome.
    removeOwn (kitMoodIdFetches, kitId, own);

    if (async::isCancelled (result.code))
    {
        sendKitDownloadStopped (kitId);
        return;
    }

    if (result.code)
    {
        processor.logger.logError ("KitDownloadSubsystem::downloadKit", result);
        sendKitDownloadFailed (kitId, result.code.message());
        return;
    }

    // Goes through downloadMood even when the mood is installed; that path then starts the set
    // directly.
    downloadMood (moodId, juce::StringArray (kitId));
}

//==============================================================================
void KitDownloadSubsystem::downloadMood (const juce::String& moodId, const juce::StringArray& kitIds)
{
    // The mood is already on its way, so the sets join its queue once each and start when it
    // completes. For example, a queue of {a} grows to {a, b} when {a, b} is requested.
    if (const auto it = moodDownloads.find (moodId); it != moodDownloads.end())
    {
        for (const auto& kitId : kitIds)
            it->second.queue.addIfNotAlreadyThere (kitId);
        return;
    }

    // Installed moods are found by comparing scanned ids as std::string. For an installed mood,
    // the sets start now and no mood download runs.
    const auto installed = processor.getMoodKitManager().getScannedMoodKits();
    const auto wanted = moodId.toStdString();
    const auto found = std::any_of (installed.begin(), installed.end(),
                                    [&wanted] (const auto& mood) { return mood.id == wanted; });
    if (found)
    {
        for (const auto& kitId : kitIds)
            downloadKitInternal (kitId);
        return;
    }

    auto options = std::make_shared<DownloadMood::Options>();
    options->manager = processor.shareMoodKitManager();
    options->moodId = moodId;
    options->rescan = true;
    options->gate = processor.shareContentMoveGate();

    auto own = std::make_shared<std::weak_ptr<async::Executor>>();
    auto task = std::make_shared<DownloadMood::Task> (
        &processor.taskContext, options,
        guarded ([this, moodId, own] (const async::ErrorResult& result) { onMoodDownloaded (moodId, own, result); }));

    auto executor = processor.taskContext.run (task);
    *own = executor;
    // The queue may be empty: a mood is installed even when none of its sets is missing.
    moodDownloads[moodId] = MoodDownload { std::move (executor), kitIds };
    sendMoodDownloadStarted (moodId);
}

void KitDownloadSubsystem::onMoodDownloaded (const juce::String& moodId, const ExecutorCell& own, const async::ErrorResult& result)
{
    // Only this download's own entry counts: a stop request may have removed it, and a newer
    // request may have put another download of the mood in its place.
    const auto it = moodDownloads.find (moodId);
    const auto isOwn = it != moodDownloads.end() && holds (it->second.executor, own);
    // Copied before the entry can be erased. When the entry is not this download's own, the queue
    // is empty and no set is reported.
    const auto queue = isOwn ? it->second.queue : juce::StringArray();

    if (result.code)
    {
        // On failure or cancellation the queued sets never start, so each is reported as stopped.
        // The mood's own outcome is reported whether or not the entry was its own.
        for (const auto& kitId : queue)
            sendKitDownloadStopped (kitId);
        if (isOwn)
            moodDownloads.erase (it);

        if (async::isCancelled (result.code))
        {
            sendMoodDownloadStopped (moodId);
        }
        else
        {
            processor.logger.logError ("KitDownloadSubsystem::downloadMood", result);
            sendMoodDownloadFailed (moodId, result.code.message());
        }
        return;
    }

    // Erased before the sets start. The sets start in queue order, and downloadKitInternal skips
    // any that is already downloading.
    if (isOwn)
        moodDownloads.erase (it);
    sendMoodDownloadCompleted (moodId);
    for (const auto& kitId : queue)
        downloadKitInternal (kitId);
}

//==============================================================================
void KitDownloadSubsystem::downloadKitInternal (const juce::String& kitId)
{
    // Only one download per set at a time.
    if (kitDownloads.find (kitId) != kitDownloads.end())
        return;

    auto options = std::make_shared<DownloadKit::Options>();
    options->manager = processor.shareSampleKitManager();
    options->kitId = kitId;
    // Runs on the download's thread: it only posts, and never touches this object there.
    options->onProgress = [token = lifetime.token(), self = this, kitId] (long long current, long long total)
    {
        // postTo is static, so the callback carries the token and a raw pointer. The pointer is
        // dereferenced only after the token check on the message thread.
        postTo (token, self, [kitId, current, total] (Listener& l) { l.kitDownloadProgress (kitId, current, total); });
    };
    options->rescan = true;
    options->gate = processor.shareContentMoveGate();

    auto own = std::make_shared<std::weak_ptr<async::Executor>>();
    auto task = std::make_shared<DownloadKit::Task> (
        &processor.taskContext, options,
        guarded ([this, kitId, own] (const async::ErrorResult& result) { onKitDownloaded (kitId, own, result); }));

    auto executor = processor.taskContext.run (task);
    *own = executor;
    kitDownloads[kitId] = std::move (executor);
    sendKitDownloadStarted (kitId);
}

void KitDownloadSubsystem::onKitDownloaded (const juce::String& kitId, const ExecutorCell& own, const async::ErrorResult& result)
{
    // Removed first, then exactly one of stopped, failed or completed is sent.
    removeOwn (kitDownloads, kitId, own);

    if (async::isCancelled (result.code))
    {
        sendKitDownloadStopped (kitId);
    }
    else if (result.code)
    {
        processor.logger.logError ("KitDownloadSubsystem::downloadKitInternal", result);
        sendKitDownloadFailed (kitId, result.code.message());
    }
    else
    {
        sendKitDownloadCompleted (kitId);
    }
}

//==============================================================================
void KitDownloadSubsystem::downloadAllKits (const juce::String& moodId)
{
    // One set-list fetch per mood. A stop request's fetch shares this map, so downloadAllKits for
    // that mood is ignored while it runs.
    if (moodKitFetches.find (moodId) != moodKitFetches.end())
        return;

    auto own = std::make_shared<std::weak_ptr<async::Executor>>();
    auto task = std::make_shared<FetchMoodKits::Task> (
        &processor.taskContext, moodId,
        guarded ([this, moodId, own] (const async::ErrorResult& result, juce::StringArray&& kitIds)
                 { onMoodKitsFetched (moodId, own, result, std::move (kitIds)); }));

    auto executor = processor.taskContext.run (task);
    *own = executor;
    moodKitFetches[moodId] = std::move (executor);
}

void KitDownloadSubsystem::onMoodKitsFetched (const juce::String& moodId, const ExecutorCell& own,
                                              const async::ErrorResult& result, juce::StringArray&& kitIds)
{
    removeOwn (moodKitFetches, moodId, own);

    // Nothing is reported here: a list fetch cancelled by a stop request leaves the reporting to
    // that request.
    if (async::isCancelled (result.code))
        return;

    if (result.code)
    {
        processor.logger.logError ("KitDownloadSubsystem::downloadAllKits", result);
        // showAlert may be empty after setAlertFunction, so it is checked before the call.
        if (showAlert)
            showAlert ("Error downloading sets", "Could not connect to server.", "OK");
        return;
    }

    // Only sets that are not scanned go on. For example, a list {a, b, c} with b installed gives
    // downloadMood with {a, c}.
    const auto installed = processor.getSampleKitManager().getScannedKitIds();
    juce::StringArray missing;
    for (const auto& kitId : kitIds)
        if (installed.find (kitId.toStdString()) == installed.end())
            missing.add (kitId);

    // Called also with no set left, so that a missing mood still arrives.
    downloadMood (moodId, missing);
}

//==============================================================================
void KitDownloadSubsystem::cancelDownloadAllKits (const juce::String& moodId)
{
    // Erasing these entries cancels the mood's list fetch and its download. A fresh list fetch
    // then learns which sets belong to the mood, so that their own work can be cancelled.
    moodKitFetches.erase (moodId);
    // The queued sets are dropped silently: the mood's Cancelled completion finds no entry.
    moodDownloads.erase (moodId);

    auto own = std::make_shared<std::weak_ptr<async::Executor>>();
    auto task = std::make_shared<FetchMoodKits::Task> (
        &processor.taskContext, moodId,
        guarded ([this, moodId, own] (const async::ErrorResult& result, juce::StringArray&& kitIds)
                 { onStopRequestKitsFetched (moodId, own, result, std::move (kitIds)); }));

    auto executor = processor.taskContext.runFirst (task);
    *own = executor;
    // Stored under the mood, so downloadAllKits for it is ignored until this fetch completes.
    moodKitFetches[moodId] = std::move (executor);
}

void KitDownloadSubsystem::onStopRequestKitsFetched (const juce::String& moodId, const ExecutorCell& own,
                                                     const async::ErrorResult& result, juce::StringArray&& kitIds)
{
    removeOwn (moodKitFetches, moodId, own);

    // Set work can only be cancelled once the list is known. After a failed fetch the sets keep
    // running, yet the mood is still reported as stopped.
    if (! result.code)
    {
        // Each removal cancels that work; its own completion reports the set as stopped.
        for (const auto& kitId : kitIds)
        {
            kitMoodIdFetches.erase (kitId);
            kitDownloads.erase (kitId);
        }
    }
    else if (! async::isCancelled (result.code))
    {
        processor.logger.logError ("KitDownloadSubsystem::cancelDownloadAllKits", result);
    }

    // Sent in every case, including a failed or cancelled list fetch.
    sendMoodDownloadStopped (moodId);
}

//==============================================================================
void KitDownloadSubsystem::sampleKitsScanned (const std::vector<samplekit::SampleKitInfo>& kits)
{
    sendKitStates (kits);
}

void KitDownloadSubsystem::sendKitStates (std::optional<std::vector<samplekit::SampleKitInfo>> kits)
{
    // Uses the scan passed in by the manager's notification when there is one; otherwise it asks
    // the manager for its last scan.
    const auto installed = kits.has_value() ? std::move (*kits) : processor.getSampleKitManager().getScannedKits();

    juce::StringArray downloading;
    // Downloading means sets queued behind any mood download, sets with a running download and
    // sets whose mood id is still being fetched.
    for (const auto& [moodId, download] : moodDownloads)
        downloading.addArray (download.queue);
    for (const auto& [kitId, executor] : kitDownloads)
        downloading.addIfNotAlreadyThere (kitId);
    for (const auto& [kitId, executor] : kitMoodIdFetches)
        downloading.addIfNotAlreadyThere (kitId);

    const auto record = [] (const juce::String& kitId, const char* state)
    {
        // The var takes a reference to the new object, so nothing frees it by hand.
        auto* object = new juce::DynamicObject();
        object->setProperty ("kitId", kitId);
        object->setProperty ("state", state);
        return juce::var (object);
    };

    juce::Array<juce::var> states;
    // Installed sets come first in the array, then the downloading ones.
    for (const auto& kit : installed)
        states.add (record (juce::String (kit.id), "downloaded"));
    for (const auto& kitId : downloading)
        states.add (record (kitId, "downloading"));

    sendKitStatesPackaged (states);
}

//==============================================================================
void KitDownloadSubsystem::postTo (core::LifetimeGuard::Token token, KitDownloadSubsystem* self,
                                   std::function<void (Listener&)> notification)
{
    // The token and the notification are moved into the call and copied no further. The call runs
    // later on the message thread.
    async::Context::callAsync ([token = std::move (token), self, notification = std::move (notification)]
    {
        token.ifAlive ([&]
        {
            auto& list = self->listeners;
            // Walks backwards, clamping the index after each call, because a listener may remove
            // itself or others while it is being notified.
            for (int i = list.size(); --i >= 0;)
            {
                notification (*list.getUnchecked (i));
                i = std::min (i, list.size());
            }
        });
    });
}

void KitDownloadSubsystem::post (std::function<void (Listener&)> notification)
{
    postTo (lifetime.token(), this, std::move (notification));
}

void KitDownloadSubsystem::sendKitDownloadStarted (const juce::String& kitId)
{
    post ([kitId] (Listener& l) { l.kitDownloadStarted (kitId); });
}

void KitDownloadSubsystem::sendKitDownloadProgress (const juce::String& kitId, long long current, long long total)
{
    post ([kitId, current, total] (Listener& l) { l.kitDownloadProgress (kitId, current, total); });
}

void KitDownloadSubsystem::sendKitDownloadStopped (const juce::String& kitId)
{
    post ([kitId] (Listener& l) { l.kitDownloadStopped (kitId); });
}

void KitDownloadSubsystem::sendKitDownloadCompleted (const juce::String& kitId)
{
    post ([kitId] (Listener& l) { l.kitDownloadCompleted (kitId); });
}

void KitDownloadSubsystem::sendKitDownloadFailed (const juce::String& kitId, const juce::String& errorMessage)
{
    post ([kitId, errorMessage] (Listener& l) { l.kitDownloadFailed (kitId, errorMessage); });
}

void KitDownloadSubsystem::sendKitStatesPackaged (const juce::Array<juce::var>& states)
{
    // Every listener gets its own copy of the array.
    post ([states] (Listener& l) { l.kitStatesPackaged (states); });
}

void KitDownloadSubsystem::sendMoodDownloadStarted (const juce::String& moodId)
{
    post ([moodId] (Listener& l) { l.moodDownloadStarted (moodId); });
}

void KitDownloadSubsystem::sendMoodDownloadStopped (const juce::String& moodId)
{
    post ([moodId] (Listener& l) { l.moodDownloadStopped (moodId); });
}

void KitDownloadSubsystem::sendMoodDownloadCompleted (const juce::String& moodId)
{
    post ([moodId] (Listener& l) { l.moodDownloadCompleted (moodId); });
}

void KitDownloadSubsystem::sendMoodDownloadFailed (const juce::String& moodId, const juce::String& errorMessage)
{
    post ([moodId, errorMessage] (Listener& l) { l.moodDownloadFailed (moodId, errorMessage); });
}
