#include "sampler/VoiceWorkers.h"

#include <pthread.h>
#include <time.h>

#include <chrono>

namespace sampler
{
VoiceWorkers::VoiceWorkers (int numThreads)
{
    for (int i = 0; i < numThreads; ++i)
        wakeUps.push_back (std::make_unique<juce::WaitableEvent>());
    for (size_t i = 0; i < (size_t) numThreads; ++i)
        threads.emplace_back ([this, i] { workerLoop (i); });
}

VoiceWorkers::~VoiceWorkers()
{
    quit = true;
    for (auto& w : wakeUps)
        w->signal();
    for (auto& t : threads)
        t.join();
}

int VoiceWorkers::take (std::uint32_t batch) noexcept
{
    auto current = state.load (std::memory_order_acquire);
    for (;;)
    {
        if ((std::uint32_t) (current >> 32) != batch)
            return -1;
        const auto index = (int) (std::uint32_t) current;
        if (index >= count)
            return -1;
        if (state.compare_exchange_weak (current, current + 1, std::memory_order_acq_rel))
            return index;
    }
}

void VoiceWorkers::workerLoop (size_t index)
{
    std::uint32_t seen = 0;
    while (! quit.load())
    {
        wakeUps[index]->wait (100);
        const auto batch = (std::uint32_t) (state.load (std::memory_order_acquire) >> 32);
        if (batch == seen)
            continue;
        seen = batch;
        for (int i = take (batch); i >= 0; i = take (batch))
        {
            job.load() (context.load(), i);
            done.fetch_add (1, std::memory_order_acq_rel);
        }
    }
}

void VoiceWorkers::run (int numJobs, Job newJob, void* newContext) noexcept
{
    if (numJobs <= 0)
        return;

    // The previous batch is complete (run waits for it), so nobody reads these now.
    job = newJob;
    context = newContext;
    count = numJobs;
    done.store (0, std::memory_order_relaxed);
    const auto batch = (std::uint32_t) (state.load() >> 32) + 1;
    state.store ((std::uint64_t) batch << 32, std::memory_order_release);

    for (auto& w : wakeUps)
        w->signal();

    for (int i = take (batch); i >= 0; i = take (batch))
    {
        newJob (newContext, i);
        done.fetch_add (1, std::memory_order_acq_rel);
    }

    if (done.load (std::memory_order_acquire) >= numJobs)
        return;
    const auto waitStart = std::chrono::steady_clock::now();
    while (done.load (std::memory_order_acquire) < numJobs)
        std::this_thread::yield();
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
