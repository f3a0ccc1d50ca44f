#pragma once

#include "foundation/Thread.h"
#include "foundation/WaitableEvent.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace async
{
class Context;
class TaskBase;

// The queue of tasks and the threads that serve it. Owned by its Context through std::shared_ptr;
// a pool thread still finishing a task after shutdown keeps it alive until it is done.
class TaskPool : public std::enable_shared_from_this<TaskPool>
{
public:
    class Thread : public async::Thread
    {
    public:
        explicit Thread (std::weak_ptr<TaskPool> pool);
        ~Thread() override;

    private:
        friend class TaskPool;
        void run() override;

        std::shared_ptr<TaskBase> currentTask;
        std::weak_ptr<TaskPool> pool;
    };

    TaskPool (Context* owner, std::size_t threadCount, std::uint64_t maxRunningRestricted);
    ~TaskPool();

    TaskPool (const TaskPool&) = delete;
    TaskPool& operator= (const TaskPool&) = delete;

    // Queues a task once; ignored for a null task, a task queued before, or after shutdown.
    // Returns whether it was queued.
    bool addTask (std::shared_ptr<TaskBase> task, bool front);

    // One scheduling step of a pool thread: (whether a task ran, milliseconds to sleep otherwise).
    std::pair<bool, int> runNextTask (Thread& thread);

    // Cancels one task without waiting: a queued task that has not started leaves the queue
    // (its destructor reports Cancelled); a started or waiting one gets `cancelled` set.
    void cancelTask (const std::shared_ptr<TaskBase>& task);

    // True when the task is no longer queued, false when timeoutMs passed first.
    bool waitForTask (const TaskBase* task, int timeoutMs);

    // Cancels everything and waits up to timeoutMs for the tasks still running. Returns true.
    bool cancelAndWait (int timeoutMs);

    // Stops the pool for good: cancelAndWait(5000), then stops every thread (500 ms each).
    // A thread whose task ignores cancellation is let go; it finishes on its own.
    void shutdown();

    // Makes and starts the pool threads; the pool must be owned by a std::shared_ptr.
    void startThreads();

    std::size_t getNumThreads() const;
    std::size_t getNumQueuedTasks() const;
    std::uint64_t getMaxRunningRestricted() const noexcept { return maxRunningRestricted; }
    Context* getOwner() const noexcept { return owner; }

private:
    using TaskList = std::vector<std::shared_ptr<TaskBase>>;

    // Under `mutex`: counts running restricted tasks and moves cancelled unstarted ones into
    // `dropped`, to be destroyed by the caller after releasing `mutex` (a task's destructor
    // posts and may take its executor's lock, which ranks before `mutex`).
    std::size_t pruneQueue (TaskList& dropped);

    Context* const owner;
    const std::size_t threadCount;
    const std::uint64_t maxRunningRestricted;

    mutable std::recursive_mutex mutex;
    TaskList queue;
    std::vector<std::shared_ptr<Thread>> threads;
    WaitableEvent taskFinished;
    bool stopped = false;
};
} // namespace async
