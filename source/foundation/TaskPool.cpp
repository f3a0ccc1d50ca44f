/*
 * Runs queued tasks on a fixed set of worker threads, each looping on runNextTask and sleeping on
 * a notification or a timeout when nothing can start. A task stays in the queue from addTask until
 * its execute returns, with started marking the running ones, so the queue also serves waitForTask
 * and the count of running restricted tasks. Each path that removes tasks moves them out under the
 * recursive mutex and destroys them after releasing it, because a task's destructor posts
 * Cancelled. shutdown sets stopped first, so addTask refuses new work, then cancels, waits and
 * stops the threads.
 */
#include "foundation/TaskPool.h"

#include "foundation/Task.h"

#include <algorithm>
#include <chrono>
#include <cxxabi.h>

namespace async
{
namespace
{
    constexpr const char* poolThreadName = "ORVEL.Task";
    constexpr int idleWaitMs = 500;
    constexpr int heldBackWaitMs = 50;
    constexpr int shutdownWaitMs = 5000;
    constexpr int threadStopWaitMs = 500;

    bool hasElapsed (std::chrono::steady_clock::time_point start, int timeoutMs)
    {
        return std::chrono::steady_clock::now() - start >= std::chrono::milliseconds (timeoutMs);
    }
} // namespace

//==============================================================================
TaskPool::Thread::Thread (std::weak_ptr<TaskPool> p) : async::Thread (poolThreadName), pool (std::move (p)) {}

TaskPool::Thread::~Thread() = default;

void TaskPool::Thread::run()
{
    while (! threadShouldExit())
    {
        // The pool is locked afresh each turn and released before sleeping, so an idle thread
        // never keeps a discarded pool alive; once it is gone the thread ends.
        auto p = pool.lock();
        if (p == nullptr)
            return;

        const auto [ran, waitMs] = p->runNextTask (*this);
        p.reset();

        if (! ran)
            waitForNotification (waitMs);
    }
}

//==============================================================================
TaskPool::TaskPool (Context* ownerContext, std::size_t numThreads, std::uint64_t maxRestricted)
    : owner (ownerContext), threadCount (std::max<std::size_t> (numThreads, 1)), maxRunningRestricted (maxRestricted)
{
}

TaskPool::~TaskPool()
{
    shutdown();
}

void TaskPool::startThreads()
{
    std::vector<std::shared_ptr<Thread>> made;
    {
        std::lock_guard<std::recursive_mutex> lock (mutex);
        // A second call, or one after shutdown, makes no threads.
        if (stopped || ! threads.empty())
            return;

        for (std::size_t i = 0; i < threadCount; ++i)
            threads.push_back (std::make_shared<Thread> (weak_from_this()));
        made = threads;
    }

    for (auto& thread : made)
        thread->startThread();
}

bool TaskPool::addTask (std::shared_ptr<TaskBase> task, bool front)
{
    // The exchange makes queueing one-time per task object: a task queued before is refused even
    // after it has left the queue.
    if (task == nullptr || task->queued.exchange (true))
        return false;

    task->pool = this;
    task->poolReference = weak_from_this();
    task->applyTags();
    task->cancelled = false;
    task->started = false;
    // A Conditional task starts out waiting, so runNextTask asks isReady before starting it.
    task->waiting = task->conditional;

    std::vector<std::shared_ptr<Thread>> toWake;
    {
        std::lock_guard<std::recursive_mutex> lock (mutex);
        if (stopped)
            return false;

        // Front insertion puts the newest urgent task ahead of earlier urgent ones.
        if (front || task->highPriority)
            queue.insert (queue.begin(), std::move (task));
        else
            queue.push_back (std::move (task));

        // Threads are copied under the lock and notified after it is released.
        toWake = threads;
    }

    for (auto& thread : toWake)
        thread->notify();
    return true;
}

std::size_t TaskPool::pruneQueue (TaskList& dropped)
{
    std::size_t runningRestricted = 0;

    for (auto it = queue.begin(); it != queue.end();)
    {
        // Running tasks remain in the queue, so this count covers exactly the restricted tasks now
        // executing.
        auto& task = *it;
        if (task->started && task->restricted)
            ++runningRestricted;

        if (task->cancelled && ! task->started)
        {
            dropped.push_back (std::move (task));
            it = queue.erase (it);
        }
        else
        {
            ++it;
        }
    }

    return runningRestricted;
}

std::pair<bool, int> TaskPool::runNextTask (Thread& thread)
{
    TaskList dropped;
    std::shared_ptr<TaskBase> chosen;
    bool heldBack = false;

    {
        std::lock_guard<std::recursive_mutex> lock (mutex);
        const auto runningRestricted = pruneQueue (dropped);

        for (auto& task : queue)
        {
            if (task->started || task->cancelled)
                continue;

            if (task->waiting)
            {
                // isReady runs under `mutex`, hence it must not block.
                if (! task->isReady())
                {
                    heldBack = true;
                    continue;
                }
                // Once ready, the task is not asked again.
                task->waiting = false;
            }

            if (task->restricted && runningRestricted >= maxRunningRestricted)
            {
                heldBack = true;
                continue;
            }

            // Marked under the lock so no other thread can pick the same task.
            task->started = true;
            chosen = task;
            break;
        }
    }

    dropped.clear(); // destructors post Cancelled; never under `mutex`

    if (chosen == nullptr)
        return { false, heldBack ? heldBackWaitMs : idleWaitMs };

    thread.currentTask = chosen;
    try
    {
        chosen->execute();
    }
    catch (abi::__forced_unwind&)
    {
        // Any other exception is swallowed, but glibc's forced unwind must still end the thread.
        throw;
    }
    catch (...)
    {
    }
    thread.currentTask.reset();

    {
        std::lock_guard<std::recursive_mutex> lock (mutex);
        // A task swapped out by shutdown while running is no longer found and is simply released.
        const auto it = std::find (queue.begin(), queue.end(), chosen);
        if (it != queue.end())
        {
            chosen->started = false;
            queue.erase (it);
        }
        // Wakes waitForTask and cancelAndWait to check the queue again.
        taskFinished.signal();
    }

    chosen.reset(); // the task usually dies here, on this thread, outside `mutex`
    return { true, idleWaitMs };
}

void TaskPool::cancelTask (const std::shared_ptr<TaskBase>& task)
{
    if (task == nullptr)
        return;

    std::shared_ptr<TaskBase> removed;
    {
        std::lock_guard<std::recursive_mutex> lock (mutex);
        // A task is only acted on while it is still queued.
        const auto it = std::find (queue.begin(), queue.end(), task);
        if (it == queue.end())
            return;

        if (task->started || task->waiting)
        {
            task->cancelled = true;
        }
        else
        {
            // Held until the function returns, so the destructor runs outside `mutex`.
            removed = std::move (*it);
            queue.erase (it);
        }
    }
}

// Compares raw pointers, rechecking at least every 2 ms; a zero timeout still checks once.
bool TaskPool::waitForTask (const TaskBase* task, int timeoutMs)
{
    const auto start = std::chrono::steady_clock::now();

    for (;;)
    {
        {
            std::lock_guard<std::recursive_mutex> lock (mutex);
            const auto it = std::find_if (queue.begin(), queue.end(), [task] (const auto& t) { return t.get() == task; });
            if (it == queue.end())
                return true;
        }

        if (hasElapsed (start, timeoutMs))
            return false;

        taskFinished.wait (2);
    }
}

bool TaskPool::cancelAndWait (int timeoutMs)
{
    // Drops unstarted tasks and, on the first pass only, sets `cancelled` on the started or
    // waiting ones; true when the queue is empty.
    const auto removeUnstarted = [this] (TaskList& dropped, bool cancelTheRest)
    {
        std::lock_guard<std::recursive_mutex> lock (mutex);
        pruneQueue (dropped);

        for (auto it = queue.begin(); it != queue.end();)
        {
            auto& task = *it;
            if (task->started || task->waiting)
            {
                if (cancelTheRest)
                    task->cancelled = true;
                ++it;
            }
            else
            {
                dropped.push_back (std::move (task));
                it = queue.erase (it);
            }
        }
        return queue.empty();
    };

    {
        // Scoped so the dropped tasks die before waiting begins, outside `mutex`.
        TaskList dropped;
        removeUnstarted (dropped, true);
    }

    const auto start = std::chrono::steady_clock::now();
    for (;;)
    {
        TaskList dropped;
        // Later passes also drop unstarted tasks queued since, such as follow-up steps.
        if (removeUnstarted (dropped, false))
            break;
        dropped.clear();

        if (hasElapsed (start, timeoutMs))
            break;

        taskFinished.wait (20);
    }

    return true;
}

void TaskPool::shutdown()
{
    std::vector<std::shared_ptr<Thread>> toStop;
    {
        std::lock_guard<std::recursive_mutex> lock (mutex);
        if (stopped)
            return;
        stopped = true; // refuse new work, also follow-up steps of running chains
        toStop = threads;
    }

    // Cancelled tasks get up to 5 s to finish before the threads are stopped.
    cancelAndWait (shutdownWaitMs);

    // All threads are signalled before any is waited on, so their 500 ms waits overlap with their
    // exits.
    for (auto& thread : toStop)
        thread->signalThreadShouldExit();

    // A thread still inside a task that ignores cancellation is let go: it holds its own object
    // and this pool until its task returns, and it is never cancelled.
    for (auto& thread : toStop)
        thread->stopThread (threadStopWaitMs);

    TaskList remaining;
    {
        std::lock_guard<std::recursive_mutex> lock (mutex);
        // Leftover tasks are destroyed when the function returns, outside `mutex`, each posting
        // Cancelled.
        remaining.swap (queue);
    }
}

std::size_t TaskPool::getNumThreads() const
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    return threads.size();
}

std::size_t TaskPool::getNumQueuedTasks() const
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    return queue.size();
}
} // namespace async
