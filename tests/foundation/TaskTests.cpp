/*
 * Tests the lifecycle of async::Task as seen from its completion. Each test runs a task through
 * Context::run, keeps the returned executor, and pumps the message thread until the completion has
 * written into a shared Outcome. It then checks that the completion was called exactly once, with
 * the expected error and value. ScriptedTask lets each test supply run(). Gate holds a pool thread
 * busy so that later tasks stay queued. ChainStep hands over to fresh steps that all draw on one
 * ChainOptions counter.
 */
#include "foundation/Context.h"
#include "foundation/Executor.h"
#include "foundation/Task.h"
#include "foundation/TaskPool.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace
{
// What a task's completion received, and where.
struct Outcome
{
    // Counts deliveries; the tests pump extra messages after the first call so that a duplicate
    // delivery would show up here.
    int calls = 0;
    // Set from inside the completion, so it tells which thread actually delivered it.
    bool onMessageThread = false;
    async::ErrorResult error;
    // Starts at -1, not 0, so the default result 0 can be told apart from no value ever being
    // written.
    int value = -1;
};

// A task whose run() is given by the test.
class ScriptedTask : public async::Task<ScriptedTask, int>
{
public:
    using Body = std::function<void (ScriptedTask&)>;

    ScriptedTask (async::Context* c, Body b, Completion completion)
        : Task (c, "Test", "Scripted", std::move (completion)), body (std::move (b))
    {
    }

    // Passes the task itself, so the body can post a result or poll cancelled.
    void run() override { body (*this); }

private:
    Body body;
};

// The lambda captures the shared_ptr by value, so the Outcome stays alive as long as the
// completion does, whenever that runs.
ScriptedTask::Completion recordInto (std::shared_ptr<Outcome> outcome)
{
    return [outcome] (const async::ErrorResult& error, int&& value)
    {
        ++outcome->calls;
        outcome->onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        outcome->error = error;
        outcome->value = value;
    };
}

// Holds the single pool thread of a context busy until released.
struct Gate
{
    // Set by the pool thread once the body starts; the test waits on it before queuing other
    // tasks.
    std::atomic<bool> entered { false };
    // Set by the test to let the body finish; until then the pool thread spins in 1 ms sleeps.
    std::atomic<bool> open { false };

    // The body captures this, so the Gate must outlive the task's run; each test waits for the
    // gate's completion before returning.
    ScriptedTask::Body body()
    {
        return [this] (ScriptedTask& task)
        {
            entered = true;
            while (! open)
                std::this_thread::sleep_for (1ms);
            // The gate task finishes normally, so its own completion can be awaited as the signal
            // that the pool thread is free again.
            task.postResult (0);
        };
    }

    void waitUntilEntered()
    {
        while (! entered)
            std::this_thread::sleep_for (1ms);
    }
};

// A step of a chain: hands over to a fresh step until the shared count runs out.
struct ChainOptions
{
    // Decremented once by every step that runs; a step that sees it above zero hands over.
    std::atomic<int> remaining { 0 };
    // Counts steps that got past the cancellation check; the last step posts it as the result.
    std::atomic<int> stepsRun { 0 };
    // A per-step delay that widens the window in which an executor can be dropped mid-chain.
    int stepMicroseconds = 0;
};

class ChainStep : public async::Task<ChainStep, int>
{
public:
    ChainStep (async::Context* c, std::shared_ptr<ChainOptions> o, Completion completion)
        : Task (c, "Chain", "Step", std::move (completion)), options (std::move (o))
    {
    }

    void run() override
    {
        // Checked before any work, so a chain whose executor was dropped stops handing over and
        // reports Cancelled.
        if (cancelled)
        {
            postCancelled();
            return;
        }

        ++options->stepsRun;
        std::this_thread::sleep_for (std::chrono::microseconds (options->stepMicroseconds));
        // fetch_sub returns the value before the decrement; with remaining 4, the steps see 4, 3,
        // 2, 1 and hand over, and the fifth sees 0 and posts stepsRun, which is 5.
        if (options->remaining.fetch_sub (1) > 0)
            handOverTo<ChainStep> (options);
        else
            postResult (options->stepsRun.load());
    }

private:
    std::shared_ptr<ChainOptions> options;
};

// Returns false if the completion was not called within the time-out, so callers can ASSERT on it.
bool pumpUntilCalled (const Outcome& outcome, int timeoutMs = 5000)
{
    return testing_support::pumpUntil ([&] { return outcome.calls > 0; }, timeoutMs);
}
} // namespace

// A run() that returns without posting gets Cancelled: code 1 in category "Task", an empty
// message, and a default-constructed value.
TEST (Task, ReturningWithoutPostingDeliversCancelledOnceOnTheMessageThread)
{
    async::Context context (2, 5);
    auto outcome = std::make_shared<Outcome>();

    auto executor = context.run (std::make_shared<ScriptedTask> (&context, [] (ScriptedTask&) {}, recordInto (outcome)));

    ASSERT_TRUE (pumpUntilCalled (*outcome));
    // Extra pumping after the first call gives a second delivery the chance to arrive before calls
    // is checked.
    testing_support::pumpMessages (50);
    EXPECT_EQ (outcome->calls, 1);
    EXPECT_TRUE (outcome->onMessageThread);
    EXPECT_TRUE (async::isCancelled (outcome->error.code));
    EXPECT_EQ (outcome->error.code.value(), 1);
    EXPECT_STREQ (outcome->error.code.category().name(), "Task");
    EXPECT_EQ (outcome->error.message, "");
    EXPECT_EQ (outcome->value, 0); // default result
}

// The first post wins; the later postError and postCancelled are ignored.
TEST (Task, OnlyTheFirstPostIsDelivered)
{
    async::Context context (2, 5);
    auto outcome = std::make_shared<Outcome>();

    auto executor = context.run (std::make_shared<ScriptedTask> (&context, [] (ScriptedTask& task)
    {
        task.postResult (7);
        task.postError (TaskErrorCode::DownloadFailed, "late");
        task.postCancelled();
    }, recordInto (outcome)));

    ASSERT_TRUE (pumpUntilCalled (*outcome));
    testing_support::pumpMessages (50);
    EXPECT_EQ (outcome->calls, 1);
    EXPECT_FALSE (outcome->error.code);
    EXPECT_EQ (outcome->value, 7);
}

// Exceptions escaping run() become ExceptionThrown (value 2); the message is what() for std
// exceptions and "Unknown exception" for anything else.
TEST (Task, ExceptionsEscapingRunAreReportedAsExceptionThrown)
{
    struct Case
    {
        std::function<void()> thrower;
        const char* message;
    };
    const Case cases[] = {
        { [] { throw std::runtime_error ("x"); }, "x" },
        { [] { throw std::out_of_range ("index"); }, "index" },
        { [] { throw 42; }, "Unknown exception" },
    };

    async::Context context (2, 5);
    for (const auto& c : cases)
    {
        auto outcome = std::make_shared<Outcome>();
        // c is captured by reference; each iteration waits for the completion before the loop
        // moves on.
        auto executor = context.run (std::make_shared<ScriptedTask> (&context, [&c] (ScriptedTask&) { c.thrower(); },
                                                                     recordInto (outcome)));
        ASSERT_TRUE (pumpUntilCalled (*outcome));
        testing_support::pumpMessages (20);
        EXPECT_EQ (outcome->calls, 1);
        EXPECT_EQ (outcome->error.code, make_error_code (async::ErrorCode::ExceptionThrown));
        EXPECT_EQ (outcome->error.code.value(), 2);
        EXPECT_EQ (outcome->error.code.message(), "An exception was thrown");
        EXPECT_EQ (outcome->error.message, c.message);
    }
}

TEST (Task, DroppingTheExecutorOfAQueuedTaskCancelsItWithoutRunningIt)
{
    // The Gate takes the context's pool thread, so the second task can only wait in the queue.
    async::Context context (1, 5);
    Gate gate;
    auto gateOutcome = std::make_shared<Outcome>();
    auto gateExecutor = context.run (std::make_shared<ScriptedTask> (&context, gate.body(), recordInto (gateOutcome)));
    gate.waitUntilEntered();

    std::atomic<bool> ran { false };
    auto outcome = std::make_shared<Outcome>();
    auto executor = context.run (std::make_shared<ScriptedTask> (&context, [&ran] (ScriptedTask& t)
    {
        ran = true;
        t.postResult (1);
    }, recordInto (outcome)));
    // The count includes the running gate task as well as the waiting one.
    EXPECT_EQ (context.getPool().getNumQueuedTasks(), 2u);

    // Dropping the only executor removes the queued task from the pool at once.
    executor.reset();
    EXPECT_EQ (context.getPool().getNumQueuedTasks(), 1u);

    // The Cancelled arrives while the gate still holds the pool thread, so it does not need a free
    // thread.
    ASSERT_TRUE (pumpUntilCalled (*outcome));
    gate.open = true;
    ASSERT_TRUE (pumpUntilCalled (*gateOutcome));
    testing_support::pumpMessages (50);

    EXPECT_FALSE (ran);
    EXPECT_EQ (outcome->calls, 1);
    EXPECT_TRUE (async::isCancelled (outcome->error.code));
}

TEST (Task, DroppingTheExecutorOfARunningTaskOnlySetsCancelled)
{
    async::Context context (2, 5);
    std::atomic<bool> started { false };
    auto outcome = std::make_shared<Outcome>();

    // The body polls cancelled itself; dropping the executor of a running task does not stop it.
    auto executor = context.run (std::make_shared<ScriptedTask> (&context, [&started] (ScriptedTask& t)
    {
        started = true;
        while (! t.cancelled)
            std::this_thread::sleep_for (1ms);
        // Because the body posts after seeing cancelled, the completion gets value 5 with no error
        // code, not Cancelled.
        t.postResult (5); // whatever run posts is what arrives
    }, recordInto (outcome)));

    while (! started)
        std::this_thread::sleep_for (1ms);
    executor.reset();

    ASSERT_TRUE (pumpUntilCalled (*outcome));
    testing_support::pumpMessages (20);
    EXPECT_EQ (outcome->calls, 1);
    EXPECT_FALSE (outcome->error.code);
    EXPECT_EQ (outcome->value, 5);
}

TEST (Task, AChainDeliversOneCompletionAndTheExecutorFollowsEachStep)
{
    async::Context context (3, 5);
    auto options = std::make_shared<ChainOptions>();
    // With 4 remaining, five steps run, so the posted result is 5.
    options->remaining = 4;
    auto outcome = std::make_shared<Outcome>();

    auto first = std::make_shared<ChainStep> (&context, options, [outcome] (const async::ErrorResult& e, int&& v)
    {
        ++outcome->calls;
        outcome->error = e;
        outcome->value = v;
    });
    auto executor = context.run (first);
    // After this, only the executor and the pool refer to the first step.
    first.reset();

    ASSERT_TRUE (pumpUntilCalled (*outcome));
    testing_support::pumpMessages (50);
    EXPECT_EQ (outcome->calls, 1);
    EXPECT_FALSE (outcome->error.code);
    EXPECT_EQ (outcome->value, 5);

    // Re-pointed along the chain, then unlinked when the last step died: on its pool thread,
    // after it posted, so possibly after the completion ran.
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return executor->getTaskId() == -1; }));
    // With the executor unlinked, wait(0) returns true at once.
    EXPECT_TRUE (executor->wait (0));
}

// Dropping the executor races with steps handing over; every chain must still report exactly once.
// Executors are dropped on the message thread while chains are started, and on another thread
// while the message thread delivers completions.
TEST (Task, AChainWhoseExecutorIsDroppedDuringHandOversCompletesExactlyOnce)
{
    // 300 chains per round over 6 rounds; even rounds drop executors on the message thread, odd
    // rounds on the dropper thread.
    async::Context context (8, 5);
    constexpr int chainsPerRound = 300;
    // A fixed seed makes chain lengths and delays repeatable; thread timing still varies.
    std::mt19937 random (1234);

    for (int round = 0; round < 6; ++round)
    {
        const bool dropOnAnotherThread = (round % 2) == 1;
        std::vector<std::shared_ptr<Outcome>> outcomes;
        std::vector<std::shared_ptr<async::Executor>> executors;

        for (int i = 0; i < chainsPerRound; ++i)
        {
            auto options = std::make_shared<ChainOptions>();
            // The first chain of a round never ends by itself: at least one chain per round is
            // cancelled, however the threads happen to be scheduled.
            options->remaining = i == 0 ? std::numeric_limits<int>::max() : 1 + (int) (random() % 20);
            // Step delays of 0 to 99 microseconds.
            options->stepMicroseconds = (int) (random() % 100);
            auto outcome = std::make_shared<Outcome>();
            outcomes.push_back (outcome);
            executors.push_back (context.run (std::make_shared<ChainStep> (&context, options, recordInto (outcome))));

            // On even rounds the message thread drops the executor three chains back while it is
            // still starting new chains.
            if (! dropOnAnotherThread && i >= 3)
            {
                std::this_thread::sleep_for (std::chrono::microseconds (random() % 200));
                executors[(size_t) i - 3].reset();
            }
        }

        // Resets every executor that is still set (resetting an empty shared_ptr does nothing); on
        // odd rounds it does so with random pauses while the message thread delivers completions.
        std::thread dropper ([&executors, dropOnAnotherThread, seed = random()]
        {
            std::mt19937 r (seed);
            for (auto& e : executors)
            {
                if (dropOnAnotherThread)
                    std::this_thread::sleep_for (std::chrono::microseconds (r() % 100));
                e.reset();
            }
        });

        const bool allReported = testing_support::pumpUntil ([&]
        {
            for (auto& o : outcomes)
                if (o->calls == 0)
                    return false;
            return true;
        }, 20000);
        // Joined before the ASSERT, because returning early with a joinable std::thread would call
        // std::terminate.
        dropper.join();
        ASSERT_TRUE (allReported) << "round " << round;
        testing_support::pumpMessages (50);

        int cancelledCount = 0;
        for (auto& o : outcomes)
        {
            EXPECT_EQ (o->calls, 1);
            // A chain either ran to the end with no error or was cancelled; no other outcome is
            // allowed.
            EXPECT_TRUE (! o->error.code || async::isCancelled (o->error.code));
            cancelledCount += async::isCancelled (o->error.code) ? 1 : 0;
        }
        EXPECT_GT (cancelledCount, 0) << "round " << round;
    }
}

TEST (Task, ExecutorWaitReportsWhetherTheTaskLeftTheQueue)
{
    async::Context context (1, 5);
    Gate gate;
    auto outcome = std::make_shared<Outcome>();
    auto executor = context.run (std::make_shared<ScriptedTask> (&context, gate.body(), recordInto (outcome)));
    gate.waitUntilEntered();

    // While the gate holds the pool thread, the task has not left the queue, so wait gives up
    // after 20 ms.
    EXPECT_FALSE (executor->wait (20));
    gate.open = true;
    EXPECT_TRUE (executor->wait (testing_support::waitLimit (5000)));
    EXPECT_TRUE (executor->wait (0)); // finished: at once
    ASSERT_TRUE (pumpUntilCalled (*outcome));
}

TEST (Task, ACompletionWrappedWithItsOwnersGuardDoesNothingOnceTheOwnerIsGone)
{
    async::Context context (1, 5);
    Gate gate;
    auto gateOutcome = std::make_shared<Outcome>();
    auto gateExecutor = context.run (std::make_shared<ScriptedTask> (&context, gate.body(), recordInto (gateOutcome)));
    gate.waitUntilEntered();

    struct Owner
    {
        // whileAlive ties the completion to this guard.
        core::LifetimeGuard lifetime;
        int calls = 0;
    };
    auto owner = std::make_unique<Owner>();
    // Kept outside Owner so it can still be read after the owner is destroyed.
    std::atomic<int> callsAfterDeath { 0 };
    auto* rawOwner = owner.get();

    // The queued task is cancelled by dropping its executor; its Cancelled arrives after the owner died.
    auto executor = context.run (std::make_shared<ScriptedTask> (&context, [] (ScriptedTask&) {},
        async::whileAlive (owner->lifetime, [rawOwner, &callsAfterDeath] (const async::ErrorResult&, int&&)
        {
            ++callsAfterDeath;
            ++rawOwner->calls;
        })));
    // No messages are pumped between these resets, so the Cancelled is delivered only after the
    // owner is gone.
    executor.reset();
    owner.reset();

    gate.open = true;
    ASSERT_TRUE (pumpUntilCalled (*gateOutcome));
    testing_support::pumpMessages (100);
    // The guarded completion must not have run at all.
    EXPECT_EQ (callsAfterDeath, 0);
}

// The owner dies on another thread while its completion runs on the message thread:
// its destruction waits for the completion, which sees a live owner throughout.
TEST (Task, AnOwnerDestroyedOnAnotherThreadWaitsForItsRunningCompletion)
{
    async::Context context (1, 5);

    struct Owner
    {
        core::LifetimeGuard lifetime;
        std::atomic<bool> alive { true };
        // Invalidates the guard before clearing alive, so a completion that is running when the
        // destructor starts sees alive stay true.
        ~Owner()
        {
            lifetime.invalidate();
            alive = false;
        }
    };
    auto owner = std::make_unique<Owner>();
    std::atomic<bool> insideCompletion { false };
    std::atomic<bool> sawDeadOwner { false };
    auto* rawOwner = owner.get();

    auto executor = context.run (std::make_shared<ScriptedTask> (&context, [] (ScriptedTask& t) { t.postResult (1); },
        async::whileAlive (owner->lifetime, [&, rawOwner] (const async::ErrorResult&, int&&)
        {
            insideCompletion = true;
            // Runs for about 100 ms (50 × 2 ms), long enough for the host thread to start
            // destroying the owner part-way through.
            for (int i = 0; i < 50; ++i)
            {
                if (! rawOwner->alive)
                    sawDeadOwner = true;
                std::this_thread::sleep_for (2ms);
            }
        })));

    std::thread host ([&]
    {
        while (! insideCompletion)
            std::this_thread::sleep_for (1ms);
        owner.reset();
    });

    // The completion runs inside this pump while the host thread resets the owner.
    testing_support::pumpUntil ([&] { return insideCompletion.load(); }, 5000);
    host.join();
    EXPECT_TRUE (insideCompletion);
    EXPECT_FALSE (sawDeadOwner);
}

TEST (Task, CallAsyncPostsEvenMoveOnlyCallablesToTheMessageThreadLater)
{
    auto payload = std::make_unique<int> (42);
    int received = 0;
    bool onMessageThread = false;

    // The lambda owns a unique_ptr, so it can only be moved; callAsync returns true when it has
    // been posted.
    const bool posted = async::Context::callAsync ([&, p = std::move (payload)]
    {
        received = *p;
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    });

    EXPECT_TRUE (posted);
    // Still 0 straight after posting, so callAsync did not run the callable on the calling thread.
    EXPECT_EQ (received, 0); // never called on the posting thread
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return received != 0; }));
    EXPECT_EQ (received, 42);
    EXPECT_TRUE (onMessageThread);
}

// The result travels by move only: a move-only result type works.
TEST (Task, AMoveOnlyResultIsMovedIntoTheCompletion)
{
    class OwningTask : public async::Task<OwningTask, std::unique_ptr<int>>
    {
    public:
        OwningTask (async::Context* c, Completion completion) : Task (c, "Test", "Owning", std::move (completion)) {}
        // std::unique_ptr cannot be copied, so this compiles only if the result is moved all the
        // way to the completion.
        void run() override { postResult (std::make_unique<int> (3)); }
    };

    async::Context context (1, 5);
    int received = 0;
    auto executor = context.run (std::make_shared<OwningTask> (&context, [&] (const async::ErrorResult&, std::unique_ptr<int>&& value)
    {
        // A null pointer maps to -1, so a moved-from or empty result fails the check instead of
        // reading 0.
        received = value != nullptr ? *value : -1;
    }));

    ASSERT_TRUE (testing_support::pumpUntil ([&] { return received != 0; }));
    EXPECT_EQ (received, 3);
}
