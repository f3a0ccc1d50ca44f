/*
 * Downloads every listed set and mood again at once on a pool thread, then rescans both libraries
 * once and posts which ids updated and which failed. Each download's completion goes through a
 * shared Reports record, reached only by a weak pointer, so reports that arrive after run() has
 * returned do nothing. run() first waits for every executor, then waits for the reports. Any id
 * still unreported is counted as failed. A cancel seen between phases closes Reports and posts a
 * cancel instead of a result.
 */
#include "online/UpdateKitsTask.h"

#include "content/MoodKitManager.h"
#include "content/SampleKitManager.h"
#include "foundation/Executor.h"
#include "foundation/Logger.h"
#include "online/DownloadKitTask.h"
#include "online/DownloadMoodTask.h"

#include <mutex>
#include <thread>

namespace UpdateKits
{
namespace
{
// Written by the download completions on the message thread, read by run() on the pool
// thread: every access holds the mutex. `accepting` ends when run() stops collecting.
struct Reports
{
    std::mutex mutex;
    bool accepting = true;
    int done = 0;
    Result result;
};

// Checks each executor for up to 100 ms per sweep and drops it once its wait returns true. Returns
// false on a cancel and leaves the unfinished executors in the list. An empty list returns true at
// once.
bool waitForDownloads (std::vector<std::shared_ptr<async::Executor>>& executors, const std::atomic<bool>& cancelled)
{
    while (! executors.empty())
    {
        for (auto it = executors.begin(); it != executors.end();)
        {
            if ((*it)->wait (100))
                it = executors.erase (it);
            else
                ++it;
        }
        // The cancel is checked only after a whole sweep, so noticing it can take up to 100 ms per
        // executor still running.
        if (cancelled.load())
            return false;
    }
    return true;
}
} // namespace

Task::Task (async::Context& taskContext, std::shared_ptr<Options> opts, Completion callback)
    : async::Task<Task, Result> (taskContext, "UpdateKits", "UpdateKits", std::move (callback)),
      options (std::move (opts))
{
}

void Task::run()
{
    // Used for progress and for the report wait; with 3 kits and 2 moods, onProgress sees (1, 5)
    // through (5, 5).
    const auto total = options->kitIds.size() + options->moodIds.size();
    auto reports = std::make_shared<Reports>();
    // Only run() holds a strong reference, so late completions find the record gone.
    std::weak_ptr<Reports> weakReports = reports;
    // The lambda keeps its own references to these, not to this task or its options.
    auto logger = options->logger;
    auto onProgress = options->onProgress;

    const auto report = [weakReports, logger, onProgress, total] (bool isKit, const juce::String& itemId, const async::ErrorResult& error)
    {
        auto r = weakReports.lock();
        if (r == nullptr)
            return;

        int done = 0;
        {
            const std::lock_guard<std::mutex> lock (r->mutex);
            // Once run() has closed collection, late reports change neither the result nor the
            // count.
            if (! r->accepting)
                return;
            // A nonzero error code picks the failed list; otherwise the item counts as updated.
            auto& list = error.code ? (isKit ? r->result.failedKitIds : r->result.failedMoodIds)
                                    : (isKit ? r->result.updatedKitIds : r->result.updatedMoodIds);
            list.add (itemId);
            // The count is taken under the lock, but logging and progress run after it is
            // released, so a slow callback never holds up run().
            done = ++r->done;
        }

        if (logger != nullptr)
            logger->logError (isKit ? "UpdateKits::Task::run::kits" : "UpdateKits::Task::run::moods", error);
        if (onProgress)
            onProgress (done, total);
    };

    std::vector<std::shared_ptr<async::Executor>> kitExecutors;
    std::vector<std::shared_ptr<async::Executor>> moodExecutors;
    kitExecutors.reserve ((size_t) options->kitIds.size());
    moodExecutors.reserve ((size_t) options->moodIds.size());

    const auto stopCancelled = [&]
    {
        {
            const std::lock_guard<std::mutex> lock (reports->mutex);
            reports->accepting = false;
        }
        postCancelled();
    };

    for (const auto& kitId : options->kitIds)
    {
        auto kitOptions = std::make_shared<DownloadKit::Options>();
        kitOptions->manager = options->sampleKitManager;
        kitOptions->kitId = kitId;
        // No per-download rescan: both libraries are scanned once after all downloads end.
        kitOptions->rescan = false;
        kitOptions->gate = options->gate;
        auto task = std::make_shared<DownloadKit::Task> (context, kitOptions,
                                                         [report, kitId] (const async::ErrorResult& e) { report (true, kitId, e); });
        // All kit downloads are started before any is waited on, so they run side by side.
        kitExecutors.push_back (context->run (task));
    }
    // Downloads already started are not awaited, and their reports are dropped because collection
    // is closed.
    if (cancelled.load())
        return stopCancelled();

    for (const auto& moodId : options->moodIds)
    {
        auto moodOptions = std::make_shared<DownloadMood::Options>();
        moodOptions->manager = options->moodKitManager;
        moodOptions->moodId = moodId;
        moodOptions->rescan = false;
        moodOptions->gate = options->gate;
        auto task = std::make_shared<DownloadMood::Task> (context, moodOptions,
                                                          [report, moodId] (const async::ErrorResult& e) { report (false, moodId, e); });
        moodExecutors.push_back (context->run (task));
    }
    if (cancelled.load())
        return stopCancelled();
    std::this_thread::yield();

    // Kits are waited on first; a cancel during that wait skips the mood wait.
    if (! waitForDownloads (kitExecutors, cancelled) || ! waitForDownloads (moodExecutors, cancelled))
        return stopCancelled();

    // Every download has ended; their reports travel through the message thread. Wait for
    // all of them (bounded, and still open to a cancel) so that no id goes missing.
    for (int waited = 0; waited < reportTimeoutMs; waited += 10)
    {
        {
            // Checked every 10 ms, so at most 500 times within reportTimeoutMs.
            const std::lock_guard<std::mutex> lock (reports->mutex);
            if (reports->done >= total)
                break;
        }
        if (cancelled.load())
            return stopCancelled();
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    Result result;
    {
        const std::lock_guard<std::mutex> lock (reports->mutex);
        // Closing before copying means no report lands after the copy, so the fill-in below sees a
        // fixed result.
        reports->accepting = false;
        result = reports->result;
    }
    // An item whose report never arrived (no message loop) did not verifiably update.
    for (const auto& kitId : options->kitIds)
        if (! result.updatedKitIds.contains (kitId) && ! result.failedKitIds.contains (kitId))
            result.failedKitIds.add (kitId);
    for (const auto& moodId : options->moodIds)
        if (! result.updatedMoodIds.contains (moodId) && ! result.failedMoodIds.contains (moodId))
            result.failedMoodIds.add (moodId);

    // Both managers must be set; they are dereferenced without a check.
    auto& kits = *options->sampleKitManager;
    auto& moods = *options->moodKitManager;
    kits.scan();
    moods.scan();

    // The active set is reloaded only when its id is among the updated ones; a failed reload is
    // only logged and the result is still posted.
    if (auto active = kits.getActiveKit(); active != nullptr && result.updatedKitIds.contains (juce::String (active->id)))
        if (kits.loadSampleKitById (active->id, true) == nullptr && options->logger != nullptr)
            options->logger->log (1, 2, "UpdateKits::Task::run", "SampleKitManager", "Reload active kit failed", kits.getLastError());

    if (auto active = moods.getActiveMoodKit(); active != nullptr && result.updatedMoodIds.contains (juce::String (active->id)))
        if (moods.loadMoodKitById (active->id) == nullptr && options->logger != nullptr)
            options->logger->log (1, 2, "UpdateKits::Task::run", "MoodKitManager", "Reload active mood failed", moods.getLastError());

    postResult (std::move (result));
}
} // namespace UpdateKits
