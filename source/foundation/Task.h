#pragma once

#include "foundation/Context.h"
#include "foundation/ErrorCategory.h"
#include "foundation/Executor.h"

#include <atomic>
#include <cxxabi.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <tuple>
#include <type_traits>
#include <utility>

namespace async
{
// The outcome of a task: a code of value 0 (any category) is success.
struct ErrorResult
{
    std::error_code code;  // value 0 of std::system_category by default
    std::string message;   // detail; the exception's text for ErrorCode::ExceptionThrown
};

// Tags, listed among a task class's bases.
struct Restricted {};   // counts against the context's limit of running restricted tasks
struct Conditional {};  // starts only once isReady() answers true
struct HighPriority {}; // queued at the front

class TaskPool;

// Base of every task; always owned through std::shared_ptr.
class TaskBase : public std::enable_shared_from_this<TaskBase>
{
public:
    TaskBase (Context* context, std::string name, std::string description);
    TaskBase (Context& context, std::string name, std::string description);
    virtual ~TaskBase();

    TaskBase (const TaskBase&) = delete;
    TaskBase& operator= (const TaskBase&) = delete;

    // A Conditional task answers true when what it waits for is ready, or when it was cancelled
    // (so that it still gets to run and report). Called under the pool's lock: must not block.
    virtual bool isReady() { return true; }

    Context* const context;
    const std::string name;         // the family, shared by all steps of one chain
    const std::string description;  // this step's label
    const std::uint64_t id;         // unique per task object

    // Set when the task is cancelled; run() reads it at its checkpoints.
    std::atomic<bool> cancelled { false };

    bool isStarted() const noexcept { return started.load(); }
    bool isWaiting() const noexcept { return waiting.load(); }
    bool isRestricted() const noexcept { return restricted; }
    bool isConditional() const noexcept { return conditional; }
    bool isQueued() const noexcept { return queued.load(); }
    std::shared_ptr<Executor> getExecutor() const { return executor.lock(); }

protected:
    // Runs the task on a pool thread; implemented once by Task. Only the pool calls it.
    virtual void execute() = 0;

    // The task's work. Checks `cancelled` at its start and after every step that can block, and
    // ends with one post (result, error or cancelled) or a hand-over to a follow-up step.
    virtual void run() = 0;

    // Links the follow-up step to this step's executor and queues it; the caller holds the
    // executor's lock (see Task::handOverTo).
    void queueFollowUp (Executor& executor, const std::shared_ptr<TaskBase>& next);

    static std::unique_lock<std::recursive_mutex> lockExecutor (Executor& executor);

private:
    // Sets the scheduling flags from the tags; queueing calls it.
    void applyTags() noexcept;

    friend class TaskPool;
    friend class Executor;
    friend class Context;

    TaskPool* pool = nullptr;
    std::weak_ptr<TaskPool> poolReference;
    std::atomic<bool> queued { false };
    std::atomic<bool> started { false };
    std::atomic<bool> waiting { false };
    std::weak_ptr<Executor> executor;
    bool restricted = false;
    bool conditional = false;
    bool highPriority = false;
};

namespace detail
{
    template <typename Result>
    struct CompletionType
    {
        using type = std::function<void (const ErrorResult&, Result&&)>;
    };

    template <>
    struct CompletionType<void>
    {
        using type = std::function<void (const ErrorResult&)>;
    };

    // Keeps the generic text of a non-standard exception in one place.
    inline const char* unknownExceptionText() noexcept { return "Unknown exception"; }
} // namespace detail

// A task with a result type (void for none). Impl derives from Task<Impl, Result> and from the
// tags it needs, and calls the constructor below with its name and description.
//
// Exactly one completion is delivered, on the message thread: by the first post, by the
// exception handler, or by the destructor (Cancelled) when nothing was posted.
template <typename Impl, typename Result>
class Task : public TaskBase
{
public:
    using Completion = typename detail::CompletionType<Result>::type;

    Task (Context* taskContext, std::string taskName, std::string taskDescription, Completion completionCallback)
        : TaskBase (taskContext, std::move (taskName), std::move (taskDescription)),
          completion (std::move (completionCallback))
    {
    }

    Task (Context& taskContext, std::string taskName, std::string taskDescription, Completion completionCallback)
        : Task (&taskContext, std::move (taskName), std::move (taskDescription), std::move (completionCallback))
    {
    }

    ~Task() override { postCancelled(); }

protected:
    void execute() final
    {
        try
        {
            run();
        }
        catch (abi::__forced_unwind&)
        {
            throw; // glibc's thread unwinding must pass through
        }
        catch (const std::exception& e)
        {
            postError (ErrorCode::ExceptionThrown, e.what());
        }
        catch (...)
        {
            postError (ErrorCode::ExceptionThrown, detail::unknownExceptionText());
        }
    }

public:
    // Posts success with a Result built from the arguments (none for void).
    template <typename... Args>
    void postResult (Args&&... args)
    {
        if constexpr (std::is_void_v<Result>)
        {
            static_assert (sizeof...(Args) == 0, "a void task posts no value");
            post (ErrorResult {});
        }
        else
        {
            post (ErrorResult {}, Result (std::forward<Args> (args)...));
        }
    }

    void postError (std::error_code code, std::string message = {})
    {
        if (posted.load())
            return; // spares building a default result, e.g. in every destructor

        if constexpr (std::is_void_v<Result>)
            post (ErrorResult { code, std::move (message) });
        else
            post (ErrorResult { code, std::move (message) }, Result {});
    }

    void postError (std::error_code code, const char* message)
    {
        postError (code, std::string (message != nullptr ? message : ""));
    }

    void postCancelled() { postError (make_error_code (ErrorCode::Cancelled)); }

    bool hasPosted() const noexcept { return posted.load(); }

protected:
    // Hands the chain on to a follow-up step built as Next (context, args..., completion):
    // the executor is re-pointed to it under the executor's lock and it is queued; this step
    // then posts nothing. When this step was cancelled, or the starter dropped its executor,
    // posts Cancelled instead. Returns whether the chain went on.
    template <typename Next, typename... Args>
    bool handOverTo (Args&&... args)
    {
        if (cancelled.load())
        {
            postCancelled();
            return false;
        }

        auto controller = getExecutor();
        if (controller == nullptr)
        {
            postCancelled();
            return false;
        }

        {
            auto lock = lockExecutor (*controller);
            auto next = std::make_shared<Next> (context, std::forward<Args> (args)..., Completion (completion));
            queueFollowUp (*controller, next);
        }

        if (! posted.exchange (true))
            completion = nullptr;
        return true;
    }

private:
    template <typename... Values>
    void post (ErrorResult error, Values&&... values)
    {
        if (posted.exchange (true))
            return;
        if (! completion)
            return;

        auto callback = std::move (completion);
        completion = nullptr;

        // The message carries the completion; when it cannot be posted it is dropped uncalled.
        Context::callAsync ([callback = std::move (callback), error = std::move (error),
                             values = std::make_tuple (std::forward<Values> (values)...)]() mutable
        {
            std::apply ([&] (auto&&... v) { callback (error, std::move (v)...); }, std::move (values));
        });
    }

    Completion completion;
    std::atomic<bool> posted { false };
};

} // namespace async
