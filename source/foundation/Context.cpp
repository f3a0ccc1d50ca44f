/*
 * Creates the task pool that a Context owns, starts its threads, and queues tasks on it. Each
 * queued task gets an Executor, which the task keeps only as a weak reference.
 */
#include "foundation/Context.h"

#include "foundation/Executor.h"
#include "foundation/Task.h"
#include "foundation/TaskPool.h"

namespace async
{
Context::Context (std::size_t threadCount, std::uint64_t maxRunningRestricted)
    : pool (std::make_shared<TaskPool> (this, threadCount == 0 ? 1 : threadCount, maxRunningRestricted))
{
    pool->startThreads();
}

Context::~Context()
{
    pool->shutdown();
    // The pool is shut down first, then this owner's reference is released; other holders may keep
    // the pool object alive.
    pool.reset();
}

std::shared_ptr<Executor> Context::run (std::shared_ptr<TaskBase> task) { return start (std::move (task), false); }

std::shared_ptr<Executor> Context::runFirst (std::shared_ptr<TaskBase> task) { return start (std::move (task), true); }

std::shared_ptr<Executor> Context::start (std::shared_ptr<TaskBase> task, bool front)
{
    if (task == nullptr)
        return {};

    auto controller = task->executor.lock();
    // A task that is already queued is not added again. Its current executor is returned, and that
    // may be null.
    if (task->queued.load())
        return controller;

    if (controller == nullptr)
    {
        controller = std::make_shared<Executor> (this, task);
        task->executor = controller;
    }

    pool->addTask (task, front);
    return controller;
}
} // namespace async
