/*
 * Tests the task pool behind `async::Context`: the cap on restricted tasks, front-queuing and
 * priority ordering, conditional tasks that wait aside, queuing the same task twice, thread
 * naming, `cancelAndWait`, and destroying a context while a task ignores cancellation.
 * `TaggedTask` runs a caller-supplied body and then posts its result, while its tag base classes
 * pick how the context treats it. `Counter` collects the completion reports, which the tests wait
 * for with `pumpUntil`. `Gate` keeps a single-thread context's one thread busy, so later tasks
 * pile up in the queue in a known state.
 */
#include "foundation/Context.h"
#include "foundation/Executor.h"
#include "foundation/Task.h"
#include "foundation/TaskPool.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace
{
using Body = std::function<void (async::TaskBase&)>;
using Completion = std::function<void (const async::ErrorResult&)>;

// Tags are inherited as base classes; the context sets the matching flag when the task is queued,
// as the restricted test checks.
template <typename... Tags>
class TaggedTask : public async::Task<TaggedTask<Tags...>, void>, public Tags...
{
public:
    TaggedTask (async::Context* c, Body b, Completion completion)
        : async::Task<TaggedTask<Tags...>, void> (c, "Test", "Tagged", std::move (completion)), body (std::move (b))
    {
    }

    // The result is posted after the body however the body ends, so a cancelled task that still
    // runs reports success.
    void run() override
    {
        body (*this);
        this->postResult();
    }

    // Counting a cancel as readiness lets a conditional task cancelled while waiting leave the
    // queue and report.
    bool isReady() override { return ready.load() || this->cancelled.load(); }

    std::atomic<bool> ready { false };

private:
    Body body;
};

using PlainTask = TaggedTask<>;
using RestrictedTask = TaggedTask<async::Restricted>;
using ConditionalTask = TaggedTask<async::Conditional>;
using HighPriorityTask = TaggedTask<async::HighPriority>;

struct Counter
{
    std::atomic<int> calls { 0 };
    std::atomic<int> cancelled { 0 };

    // The callback captures `this`, so the `Counter` must outlive every task that holds it. The
    // fields are atomic because the tests read them while reports arrive.
    Completion completion()
    {
        return [this] (const async::ErrorResult& e)
        {
            ++calls;
            if (async::isCancelled (e.code))
                ++cancelled;
        };
    }
};

// Keeps the one thread of a single-thread context busy until opened.
struct Gate
{
    std::atomic<bool> entered { false };
    std::atomic<bool> open { false };

    // `entered` is set as soon as the body begins, so the test knows the thread is taken. The body
    // then polls every millisecond until `open` is set.
    Body body()
    {
        return [this] (async::TaskBase&)
        {
            entered = true;
            while (! open)
                std::this_thread::sleep_for (1ms);
        };
    }

    void waitUntilEntered() const
    {
        while (! entered)
            std::this_thread::sleep_for (1ms);
    }
};
} // namespace

TEST (TaskPool, AtMostFiveRestrictedTasksRunAtOnceWhileOthersPass)
{
    // With eight threads, the twelve restricted tasks could run eight at once; the test expects a
    // peak of exactly five.
    async::Context context (8, 5);
    std::atomic<int> running { 0 }, mostRunning { 0 }, finishedRestricted { 0 };
    std::atomic<int> finishedWhenPlainStarted { -1 };
    std::atomic<bool> plainStarted { false };
    Counter counter;
    std::vector<std::shared_ptr<async::Executor>> executors;

    // The first restricted tasks hold their threads until five run at once and the plain task
    // has started beside them; a pool that lets fewer run, or more, ends the wait at its limit.
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::milliseconds (testing_support::waitLimit (5000));
    // Each restricted task waits on the same deadline, so once it passes every wait returns at
    // once and the test ends even if the pool misbehaves.
    const auto holdUntil = [&] (auto condition)
    {
        while (! condition() && std::chrono::steady_clock::now() < giveUpAt)
            std::this_thread::sleep_for (1ms);
    };

    for (int i = 0; i < 12; ++i)
    {
        auto task = std::make_shared<RestrictedTask> (&context, [&] (async::TaskBase&)
        {
            const auto now = ++running;
            int seen = mostRunning.load();
            // Records the peak: on failure, `compare_exchange_weak` reloads `seen`, and the loop
            // stops once the stored peak is at least `now`.
            while (now > seen && ! mostRunning.compare_exchange_weak (seen, now)) {}
            holdUntil ([&] { return mostRunning >= 5 && plainStarted; });
            --running;
            ++finishedRestricted;
        }, counter.completion());
        // False before queuing and true after, so the flag comes from the tag at queue time.
        EXPECT_FALSE (task->isRestricted()); // the flags come from the tags when queued
        executors.push_back (context.run (task));
        EXPECT_TRUE (task->isRestricted());
    }

    // Queued behind the held-back restricted tasks, it still starts on a free thread.
    executors.push_back (context.run (std::make_shared<PlainTask> (&context, [&] (async::TaskBase&)
    {
        // Zero finished restricted tasks here means the plain task took a free thread while five
        // restricted ones were still held.
        finishedWhenPlainStarted = finishedRestricted.load();
        plainStarted = true;
    }, counter.completion())));

    // 13 is the twelve restricted tasks plus the plain one.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return counter.calls == 13; }, 10000));
    EXPECT_EQ (mostRunning, 5);
    EXPECT_EQ (finishedWhenPlainStarted, 0);
    EXPECT_EQ (counter.cancelled, 0);
}

TEST (TaskPool, FrontQueuedAndHighPriorityTasksOvertakeEarlierOnes)
{
    async::Context context (1, 5);
    Gate gate;
    Counter counter;
    std::mutex orderLock;
    std::vector<std::string> order;
    const auto record = [&] (std::string name)
    {
        return [&, name] (async::TaskBase&)
        {
            std::lock_guard<std::mutex> lock (orderLock);
            order.push_back (name);
        };
    };

    // Queued first, the gate takes the only thread, so A to D wait in the queue until it opens.
    auto gateExecutor = context.run (std::make_shared<PlainTask> (&context, gate.body(), counter.completion()));
    gate.waitUntilEntered();

    auto a = context.run (std::make_shared<PlainTask> (&context, record ("A"), counter.completion()));
    auto b = context.run (std::make_shared<PlainTask> (&context, record ("B"), counter.completion()));
    auto c = context.runFirst (std::make_shared<PlainTask> (&context, record ("C"), counter.completion()));
    auto d = context.run (std::make_shared<HighPriorityTask> (&context, record ("D"), counter.completion()));
    gate.open = true;

    ASSERT_TRUE (testing_support::pumpUntil ([&] { return counter.calls == 5; }));
    // D, high priority, overtakes even C, which `runFirst` put at the front; A and B keep their
    // order.
    EXPECT_EQ (order, (std::vector<std::string> { "D", "C", "A", "B" }));
}

TEST (TaskPool, AConditionalTaskThatIsNotReadyNeverBlocksTheQueue)
{
    async::Context context (1, 5);
    Counter waitingCounter, plainCounter, droppedCounter;
    std::atomic<bool> waitingRan { false };

    auto waiting = std::make_shared<ConditionalTask> (&context, [&] (async::TaskBase&) { waitingRan = true; },
                                                      waitingCounter.completion());
    auto waitingExecutor = context.run (waiting);
    // A conditional task that is not ready is held aside at once rather than left blocking the
    // queue.
    EXPECT_TRUE (waiting->isWaiting());

    auto dropped = context.run (std::make_shared<ConditionalTask> (&context, [] (async::TaskBase&) {},
                                                                   droppedCounter.completion()));
    auto plain = context.run (std::make_shared<PlainTask> (&context, [] (async::TaskBase&) {}, plainCounter.completion()));

    ASSERT_TRUE (testing_support::pumpUntil ([&] { return plainCounter.calls == 1; }));
    EXPECT_FALSE (waitingRan);

    // A cancelled waiting task still reports, as cancelled.
    dropped.reset();
    // Dropping the only executor cancels the waiting task, and it still reports once, as
    // cancelled.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return droppedCounter.calls == 1; }));
    EXPECT_EQ (droppedCounter.cancelled, 1);

    waiting->ready = true;
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return waitingCounter.calls == 1; }));
    EXPECT_TRUE (waitingRan);
    EXPECT_EQ (waitingCounter.cancelled, 0);
}

TEST (TaskPool, ATaskIsQueuedOnceAndAZeroThreadContextHasOneThread)
{
    async::Context context (0, 5);
    // A request for zero threads gives one.
    EXPECT_EQ (context.getPool().getNumThreads(), 1u);

    Counter counter;
    std::atomic<int> runs { 0 };
    auto task = std::make_shared<PlainTask> (&context, [&] (async::TaskBase&) { ++runs; }, counter.completion());
    auto first = context.run (task);
    auto second = context.run (task);
    // Queuing a task that is already queued returns its existing executor; a null task returns
    // null.
    EXPECT_EQ (first, second);
    EXPECT_EQ (context.run (nullptr), nullptr);
    task.reset();

    ASSERT_TRUE (testing_support::pumpUntil ([&] { return counter.calls == 1; }));
    // Pumps 50 ms more, so a second run or report would be counted.
    testing_support::pumpMessages (50);
    EXPECT_EQ (runs, 1);
    EXPECT_EQ (counter.calls, 1);
}

TEST (TaskPool, PoolThreadsAreNamed)
{
    async::Context context (2, 5);
    Counter counter;
    std::string threadName;

    auto executor = context.run (std::make_shared<PlainTask> (&context, [&] (async::TaskBase&)
    {
        char buffer[32] = {};
        // The buffer is ample: Linux caps a thread name at 15 characters plus the terminator.
        pthread_getname_np (pthread_self(), buffer, sizeof (buffer));
        threadName = buffer;
    }, counter.completion()));

    ASSERT_TRUE (testing_support::pumpUntil ([&] { return counter.calls == 1; }));
    EXPECT_EQ (threadName, "ORVEL.Task");
}

TEST (TaskPool, CancelAndWaitDropsQueuedTasksAndLeavesARunningOneCancelled)
{
    async::Context context (1, 5);
    // Returns true at once when nothing is queued.
    EXPECT_TRUE (context.getPool().cancelAndWait (200)); // nothing queued

    Gate gate;
    Counter gateCounter, queuedCounter;
    auto running = std::make_shared<PlainTask> (&context, gate.body(), gateCounter.completion());
    auto runningExecutor = context.run (running);
    gate.waitUntilEntered();
    auto queued = context.run (std::make_shared<PlainTask> (&context, [] (async::TaskBase&) {}, queuedCounter.completion()));

    // Returns within 100 ms even though the gated task keeps running; the task is only marked
    // cancelled, not stopped.
    EXPECT_TRUE (context.getPool().cancelAndWait (100));
    EXPECT_EQ (context.getPool().getNumQueuedTasks(), 1u);
    EXPECT_TRUE (running->cancelled);

    ASSERT_TRUE (testing_support::pumpUntil ([&] { return queuedCounter.calls == 1; }));
    EXPECT_EQ (queuedCounter.cancelled, 1);

    gate.open = true;
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return gateCounter.calls == 1; }));
    // The gated task reports success because its `run` posts its own result after the body,
    // whatever the cancel flag says.
    EXPECT_EQ (gateCounter.cancelled, 0); // run posted its own result
}

// A task that ignores cancellation must not hold up the context's destruction for ever, must not
// be killed, and must report exactly once when it finally ends after the context is gone.
TEST (TaskPool, ShutdownWithATaskThatIgnoresCancellationEndsInBoundedTime)
{
    // Held by `shared_ptr`, so the state outlives both the context and the task; the completion
    // captures it too.
    struct Shared
    {
        std::atomic<bool> entered { false };
        std::atomic<bool> release { false };
        std::atomic<bool> finished { false };
        std::atomic<int> calls { 0 };
        std::atomic<int> cancelled { 0 };
    };
    auto shared = std::make_shared<Shared>();

    class Stubborn : public async::Task<Stubborn, void>
    {
    public:
        Stubborn (async::Context* c, std::shared_ptr<Shared> s, Completion completion)
            : Task (c, "Test", "Stubborn", std::move (completion)), state (std::move (s))
        {
        }

        void run() override
        {
            state->entered = true;
            // Spins until released and never checks for cancellation.
            while (! state->release)
                std::this_thread::sleep_for (1ms);
            // The chain tries to go on after its context died: it must end as cancelled.
            handOverTo<Stubborn> (state);
            state->finished = true;
        }

    private:
        std::shared_ptr<Shared> state;
    };

    auto context = std::make_unique<async::Context> (4, 5);
    auto executor = context->run (std::make_shared<Stubborn> (context.get(), shared, [shared] (const async::ErrorResult& e)
    {
        ++shared->calls;
        if (async::isCancelled (e.code))
            ++shared->cancelled;
    }));
    while (! shared->entered)
        std::this_thread::sleep_for (1ms);

    const auto start = std::chrono::steady_clock::now();
    // The executor goes first, then the context is destroyed while `run` still spins; the
    // destruction must return without waiting for the task.
    executor.reset();
    context.reset();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT (took, 30s); // bounded: returns instead of waiting for the task
    EXPECT_FALSE (shared->finished);

    // The Cancelled is posted from inside run(), so it may arrive before run() has returned.
    shared->release = true;
    // Both conditions are waited for because the cancelled report may come before `run` returns.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return shared->calls.load() > 0 && shared->finished; }));
    // Pumps 100 ms more, so a second report would show.
    testing_support::pumpMessages (100);
    EXPECT_EQ (shared->calls, 1);
    EXPECT_EQ (shared->cancelled, 1);
}
