#pragma once

#include "foundation/LifetimeGuard.h"

#include <juce_events/juce_events.h>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

namespace async
{
class Executor;
class TaskBase;
class TaskPool;

namespace detail
{
    // A message that carries any callable, also a move-only one, to the message thread.
    template <typename Function>
    class AsyncCallMessage final : public juce::MessageManager::MessageBase
    {
    public:
        explicit AsyncCallMessage (Function&& f) : function (std::move (f)) {}
        void messageCallback() override { function(); }

    private:
        Function function;
    };
} // namespace detail

// Where tasks run: a pool of threads named "ORVEL.Task" with a limit on running Restricted tasks.
// Each plug-in instance owns one and hands it to everything that starts tasks.
//
// Starting a task:
//     auto task = std::make_shared<MyTask> (&context, arguments..., async::whileAlive (lifetime,
//         [this] (const async::ErrorResult& error, MyResult&& result) { ... }));   // on the message thread
//     executors[id] = context.run (task);      // keep it: dropping the executor cancels the task
class Context
{
public:
    // A threadCount of 0 counts as 1.
    Context (std::size_t threadCount, std::uint64_t maxRunningRestricted);

    // Shuts the pool down: cancels everything, waits (bounded) for running tasks, stops the threads.
    ~Context();

    Context (const Context&) = delete;
    Context& operator= (const Context&) = delete;

    // Queue a task at the back (run) or at the front (runFirst; tasks tagged HighPriority always go to
    // the front). The Restricted and Conditional flags are taken from the task's tags here.
    // Returns the executor that controls the task: the one already linked to it, or a new one.
    // The caller must keep it for as long as the task should go on: dropping the last reference
    // cancels the task, and its completion then reports Cancelled.
    [[nodiscard]] std::shared_ptr<Executor> run (std::shared_ptr<TaskBase> task);
    [[nodiscard]] std::shared_ptr<Executor> runFirst (std::shared_ptr<TaskBase> task);

    TaskPool& getPool() const noexcept { return *pool; }
    std::weak_ptr<TaskPool> getPoolReference() const noexcept { return pool; }

    // Posts any callable (also move-only ones) to the message thread. Returns false, and destroys
    // the callable without calling it, when there is no message manager or it is shutting down.
    template <typename Callable>
    static bool callAsync (Callable&& callable);

private:
    std::shared_ptr<Executor> start (std::shared_ptr<TaskBase> task, bool front);

    // Shared so that a thread still finishing a task after shutdown never touches freed memory.
    std::shared_ptr<TaskPool> pool;
};

template <typename Callable>
bool Context::callAsync (Callable&& callable)
{
    using Function = std::decay_t<Callable>;
    return (new detail::AsyncCallMessage<Function> (Function (std::forward<Callable> (callable))))->post();
}

// Wraps a completion or a posted notification so that it does nothing once its owner is gone.
// The owner holds the core::LifetimeGuard and invalidates it first thing in its destructor; that
// waits for a wrapped call running on the message thread, so the owner may die on any thread.
template <typename Function>
auto whileAlive (const core::LifetimeGuard& guard, Function&& function)
{
    return [token = guard.token(), fn = std::forward<Function> (function)] (auto&&... args) mutable
    {
        token.ifAlive ([&] { fn (std::forward<decltype (args)> (args)...); });
    };
}
} // namespace async
