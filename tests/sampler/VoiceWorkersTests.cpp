#include "sampler/VoiceWorkers.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

namespace
{
struct Tally
{
    std::array<std::atomic<int>, 64> runs {};
    std::atomic<int> total { 0 };
    int spin = 0;
};

void countJob (void* context, int index)
{
    auto& tally = *static_cast<Tally*> (context);
    // A little work, so workers and the caller really overlap.
    volatile unsigned sink = 0;
    for (int i = 0; i < tally.spin; ++i)
        sink = sink + (unsigned) i;
    tally.runs[(size_t) index].fetch_add (1);
    tally.total.fetch_add (1);
}
} // namespace

// Every index of every batch runs exactly once and is finished when run returns, whatever
// the number of workers against the number of jobs (none, fewer, as many, more).
TEST (VoiceWorkers, RunsEveryJobOnceAndReturnsOnlyWhenAllAreDone)
{
    for (const auto threads : { 0, 1, 3, 7 })
    {
        sampler::VoiceWorkers workers (threads);
        EXPECT_EQ (workers.getNumThreads(), threads);
        for (int batch = 0; batch < 2000; ++batch)
        {
            const auto count = 1 + batch % 16;
            Tally tally;
            tally.spin = (batch % 7) * 200;
            workers.run (count, &countJob, &tally);
            ASSERT_EQ (tally.total.load(), count) << threads << " threads, batch " << batch;
            for (int i = 0; i < count; ++i)
                ASSERT_EQ (tally.runs[(size_t) i].load(), 1) << threads << " threads, batch " << batch << ", job " << i;
        }
    }
}

// Workers that sleep between batches wake for the next one, and the pool shuts down cleanly
// while its workers sleep.
TEST (VoiceWorkers, WakesSleepingWorkersAndStopsCleanly)
{
    sampler::VoiceWorkers workers (3);
    for (int batch = 0; batch < 5; ++batch)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        Tally tally;
        tally.spin = 100000;
        workers.run (8, &countJob, &tally);
        EXPECT_EQ (tally.total.load(), 8);
    }
    EXPECT_GE (workers.getWorkerCpuSeconds(), 0.0);
}
