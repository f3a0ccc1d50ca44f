#include "foundation/Task.h"

#include "foundation/TaskPool.h"

namespace async
{
namespace
{
    std::uint64_t takeNextTaskId() noexcept
    {
        static std::atomic<std::uint64_t> counter { 0 };
        return counter.fetch_add (1);
    }
} // namespace

TaskBase::TaskBase (Context* ctx, std::string taskName, std::string taskDescription)
    : context (ctx), name (std::move (taskName)), description (std::move (taskDescription)), id (takeNextTaskId())
{
}

TaskBase::TaskBase (Context& ctx, std::string taskName, std::string taskDescription)
    : TaskBase (&ctx, std::move (taskName), std::move (taskDescription))
{
}

TaskBase::~TaskBase()
{
    if (auto controller = executor.lock())
        controller->taskDestroyed (*this);
}

void TaskBase::applyTags() noexcept
{
    restricted = dynamic_cast<const Restricted*> (this) != nullptr;
    conditional = dynamic_cast<const Conditional*> (this) != nullptr;
    highPriority = dynamic_cast<const HighPriority*> (this) != nullptr;
}

std::unique_lock<std::recursive_mutex> TaskBase::lockExecutor (Executor& controller)
{
    return std::unique_lock<std::recursive_mutex> (controller.mutex);
}

void TaskBase::queueFollowUp (Executor& controller, const std::shared_ptr<TaskBase>& next)
{
    controller.relink (next);
    next->executor = controller.weak_from_this();

    // Through this step's own pool reference: the context may already be gone when a step that
    // ignored cancellation ends after shutdown. A pool that stopped refuses the step, which
    // then reports Cancelled when it is destroyed.
    if (auto p = poolReference.lock())
        p->addTask (next, false);
}
} // namespace async
