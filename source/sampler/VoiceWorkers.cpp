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
// The batch word holds the batch number (high half), its job count and the next index (16 bits each).
constexpr int maxJobs = 0xffff;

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
    threads.reserve ((size_t) std::max (numThreads, 0));
    for (int i = 0; i < numThreads; ++i)
        threads.emplace_back ([this] { workerLoop(); });
}

VoiceWorkers::~VoiceWorkers()
{
    quit = true;
    batchWord.fetch_add (1, std::memory_order_release);
    futexWake (batchWord, INT_MAX);
    for (auto& t : threads)
        t.join();
}

int VoiceWorkers::take (std::uint32_t batch) noexcept
{
    // The count travels in the same word as the batch and the index: a worker late from an
    // exhausted batch can never pair its old index with a newer, larger count.
    auto current = state.load (std::memory_order_acquire);
    for (;;)
    {
        if ((std::uint32_t) (current >> 32) != batch)
            return -1;
        const auto index = (std::uint32_t) (current & 0xffff);
        const auto jobs = (std::uint32_t) ((current >> 16) & 0xffff);
        if (index >= jobs)
            return -1;
        if (state.compare_exchange_weak (current, current + 1, std::memory_order_acq_rel))
            return (int) index;
    }
}

void VoiceWorkers::finishJob() noexcept
{
    // Only the last job of a batch wakes the caller, which may be asleep waiting for it.
    if (done.fetch_add (1, std::memory_order_acq_rel) + 1 == count.load (std::memory_order_relaxed))
        futexWake (done, 1);
}

void VoiceWorkers::workerLoop()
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
        for (int i = take (batch); i >= 0; i = take (batch))
        {
            job.load() (context.load(), i);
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
    numJobs = std::min (numJobs, maxJobs);
    if (threads.empty())
    {
        for (int i = 0; i < numJobs; ++i)
            newJob (newContext, i);
        return;
    }

    matchCallerScheduling();

    // The previous batch is complete (run waits for it), so nobody reads these now.
    job = newJob;
    context = newContext;
    count.store ((std::uint32_t) numJobs, std::memory_order_relaxed);
    done.store (0, std::memory_order_relaxed);
    const auto batch = batchWord.load (std::memory_order_relaxed) + 1;
    state.store (((std::uint64_t) batch << 32) | ((std::uint64_t) numJobs << 16), std::memory_order_release);
    batchWord.store (batch, std::memory_order_release);

    // The caller takes one job itself, so one worker fewer than jobs is enough.
    futexWake (batchWord, std::min (numJobs - 1, (int) threads.size()));

    for (int i = take (batch); i >= 0; i = take (batch))
    {
        newJob (newContext, i);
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
