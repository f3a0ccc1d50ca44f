#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

namespace async
{
class Context;
class TaskBase;
class TaskPool;

// The handle that controls a task, kept by whoever started it. Destroying it cancels the task
// (a queued one is dropped and reports Cancelled; a running one gets its `cancelled` flag).
// During a chain it is re-pointed from step to step, so it always controls the current step.
class Executor : public std::enable_shared_from_this<Executor>
{
public:
    // Links only this side; Context::run (or a hand-over) links the task back to it.
    Executor (Context* context, const std::shared_ptr<TaskBase>& task);
    ~Executor();

    Executor (const Executor&) = delete;
    Executor& operator= (const Executor&) = delete;

    // Waits until the task has left the pool's queue: true when it has (or no longer exists),
    // false when timeoutMs passed first. Holds the executor's lock meanwhile, which holds back a
    // chain's hand-over: wait in short slices.
    bool wait (int timeoutMs);

    // Called by a task's destructor: unlinks when it is the task controlled.
    void taskDestroyed (const TaskBase& task);

    // The id of the task controlled, or -1 when no longer linked.
    std::int64_t getTaskId() const;

    Context* const context;

private:
    friend class TaskBase;

    // Re-points to a follow-up step; caller holds `mutex`.
    void relink (const std::shared_ptr<TaskBase>& next);
    void unlink();

    mutable std::recursive_mutex mutex;
    std::weak_ptr<TaskBase> task;
    std::int64_t taskId = -1;
    std::weak_ptr<TaskPool> pool;
};
} // namespace async
