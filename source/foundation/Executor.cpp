/*
 * An Executor ties its owner to one task through weak references to the task and its pool, guarded
 * by a recursive mutex. Destroying it cancels the task if both still exist. wait blocks on the
 * pool, and taskDestroyed unlinks the executor when its own task goes away.
 */
#include "foundation/Executor.h"

#include "foundation/Task.h"
#include "foundation/TaskPool.h"

namespace async
{
Executor::Executor (Context* ctx, const std::shared_ptr<TaskBase>& t)
    : context (ctx)
{
    if (context != nullptr)
        pool = context->getPoolReference();
    if (t != nullptr)
    {
        task = t;
        // The id is kept so that taskDestroyed can match a task without locking the weak
        // reference; unlink sets it to -1.
        taskId = static_cast<std::int64_t> (t->id);
    }
}

Executor::~Executor()
{
    // Declared before the lock, so a task whose last owner is this function dies after unlocking.
    std::shared_ptr<TaskBase> current;
    std::lock_guard<std::recursive_mutex> lock (mutex);

    current = task.lock();
    unlink();

    if (current != nullptr)
        if (auto p = pool.lock())
            p->cancelTask (current);
}

bool Executor::wait (int timeoutMs)
{
    std::shared_ptr<TaskBase> current;
    std::lock_guard<std::recursive_mutex> lock (mutex);

    current = task.lock();
    if (current == nullptr)
    {
        unlink();
        return true;
    }

    auto p = pool.lock();
    // With the pool gone there is nothing to wait on, so this reports the task as finished.
    if (p == nullptr)
        return true;

    return p->waitForTask (current.get(), timeoutMs);
}

void Executor::taskDestroyed (const TaskBase& t)
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    // After a relink, the destruction of a task that is no longer the current one is ignored.
    if (taskId == static_cast<std::int64_t> (t.id))
        unlink();
}

std::int64_t Executor::getTaskId() const
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    return taskId;
}

void Executor::relink (const std::shared_ptr<TaskBase>& next)
{
    task = next;
    taskId = static_cast<std::int64_t> (next->id);
}

void Executor::unlink()
{
    task.reset();
    taskId = -1;
}
} // namespace async
