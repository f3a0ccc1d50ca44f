#include "sampler/VoiceWorkers.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>

namespace sampler
{
namespace
{
constexpr std::uint32_t allOpen (int numJobs) noexcept
{
    return numJobs >= 32 ? 0xffffffffu : ((1u << numJobs) - 1u);
}

static_assert (sizeof (std::atomic<std::uint32_t>) == sizeof (std::uint32_t) && std::atomic<std::uint32_t>::is_always_lock_free,
               "the futex words must be plain 32-bit words");

// Sleeps while word still holds expected; returns at once when it does not.
void futexWait (std::atomic<std::uint32_t>& word, std::uint32_t expected) noexcept
{
    syscall (SYS_futex, reinterpret_cast<std::uint32_t*> (&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void futexWake (std::atomic<std::uint32_t>& word, int waiters) noexcept
{
    syscall (SYS_futex, reinterpret_cast<std::uint32_t*> (&word), FUTEX_WAKE_PRIVATE, waiters, nullptr, nullptr, 0);
}
} // namespace

VoiceWorkers::VoiceWorkers (int numThreads)
{
    numThreads = std::max (numThreads, 0);
    const auto slots = numThreads + 1;
    ownIndices.assign ((size_t) slots, 0u);
    for (int i = 0; i < maxJobsPerBatch; ++i)
        ownIndices[(size_t) (i % slots)] |= 1u << i;

    threads.reserve ((size_t) numThreads);
    for (int i = 0; i < numThreads; ++i)
        threads.emplace_back ([this, i] { workerLoop (i + 1); });
}

VoiceWorkers::~VoiceWorkers()
{
    quit = true;
    batchWord.fetch_add (1, std::memory_order_release);
    futexWake (batchWord, INT_MAX);
    for (auto& t : threads)
        t.join();
}

int VoiceWorkers::take (std::uint32_t batch, int slot) noexcept
{
    // The open indices travel in the same word as the batch: a worker late from an exhausted
    // batch can never claim an index of a newer one.
    const auto own = ownIndices[(size_t) slot];
    auto current = state.load (std::memory_order_acquire);
    for (;;)
    {
        if ((std::uint32_t) (current >> 32) != batch)
            return -1;
        const auto open = (std::uint32_t) current;
        if (open == 0)
            return -1;
        // Its own indices lowest first; then another thread's, from the end of the batch,
        // where that thread would come last.
        const auto mine = open & own;
        const auto index = mine != 0 ? __builtin_ctz (mine) : 31 - __builtin_clz (open);
        if (state.compare_exchange_weak (current, current & ~((std::uint64_t) 1 << index), std::memory_order_acq_rel))
            return index;
    }
}

void VoiceWorkers::finishJob() noexcept
{
    // Only the last job of a batch wakes the caller, which may be asleep waiting for it.
    if (done.fetch_add (1, std::memory_order_acq_rel) + 1 == count.load (std::memory_order_relaxed))
        futexWake (done, 1);
}

void VoiceWorkers::workerLoop (int slot)
{
    std::uint32_t seen = 0;
    for (;;)
    {
        auto batch = batchWord.load (std::memory_order_acquire);
        while (batch == seen && ! quit.load())
        {
            futexWait (batchWord, seen);
            batch = batchWord.load (std::memory_order_acquire);
        }
        if (quit.load())
            return;
        seen = batch;
        for (int i = take (batch, slot); i >= 0; i = take (batch, slot))
        {
            job.load() (context.load(), firstIndex.load (std::memory_order_relaxed) + i);
            finishJob();
        }
    }
}

void VoiceWorkers::matchCallerScheduling() noexcept
{
    const auto self = pthread_self();
    if (hasCaller && pthread_equal (self, lastCaller))
        return;
    hasCaller = true;
    lastCaller = self;

    int policy = SCHED_OTHER;
    sched_param param {};
    if (pthread_getschedparam (self, &policy, &param) != 0)
        return;
    // A process without the right to real-time scheduling gets an error here: the workers then stay normal.
    if (policy != SCHED_FIFO && policy != SCHED_RR)
    {
        policy = SCHED_OTHER;
        param.sched_priority = 0;
    }
    for (auto& t : threads)
        pthread_setschedparam (t.native_handle(), policy, &param);
}

void VoiceWorkers::run (int numJobs, Job newJob, void* newContext) noexcept
{
    if (numJobs <= 0)
        return;
    if (threads.empty())
    {
        for (int i = 0; i < numJobs; ++i)
            newJob (newContext, i);
        return;
    }

    matchCallerScheduling();
    for (int first = 0; first < numJobs; first += maxJobsPerBatch)
        runBatch (std::min (maxJobsPerBatch, numJobs - first), first, newJob, newContext);
}

void VoiceWorkers::runBatch (int numJobs, int first, Job newJob, void* newContext) noexcept
{
    // The previous batch is complete (run waits for it), so nobody reads these now.
    job = newJob;
    context = newContext;
    firstIndex.store (first, std::memory_order_relaxed);
    count.store ((std::uint32_t) numJobs, std::memory_order_relaxed);
    done.store (0, std::memory_order_relaxed);
    const auto batch = batchWord.load (std::memory_order_relaxed) + 1;
    state.store (((std::uint64_t) batch << 32) | allOpen (numJobs), std::memory_order_release);
    batchWord.store (batch, std::memory_order_release);

    // The caller takes one job itself, so one worker fewer than jobs is enough.
    futexWake (batchWord, std::min (numJobs - 1, (int) threads.size()));

    for (int i = take (batch, 0); i >= 0; i = take (batch, 0))
    {
        newJob (newContext, first + i);
        finishJob();
    }

    auto finished = done.load (std::memory_order_acquire);
    if (finished >= (std::uint32_t) numJobs)
        return;

    const auto waitStart = std::chrono::steady_clock::now();
    while (finished < (std::uint32_t) numJobs)
    {
        futexWait (done, finished);
        finished = done.load (std::memory_order_acquire);
    }
    waitNanoseconds.fetch_add (std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now() - waitStart).count(),
                               std::memory_order_relaxed);
}

double VoiceWorkers::getWorkerCpuSeconds() const noexcept
{
    double total = 0.0;
    for (auto& t : threads)
    {
        clockid_t clock {};
        timespec spent {};
        if (pthread_getcpuclockid (const_cast<std::thread&> (t).native_handle(), &clock) == 0 && clock_gettime (clock, &spent) == 0)
            total += (double) spent.tv_sec + (double) spent.tv_nsec * 1.0e-9;
    }
    return total;
}
} // namespace sampler
