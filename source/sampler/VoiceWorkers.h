#pragma once

#include <atomic>
#include <cstdint>
#include <pthread.h>
#include <thread>
#include <vector>

namespace sampler
{
// A few threads, made off the audio thread, that render voices in parallel with the audio
// thread: run() hands out the indices of one batch to whoever is free, the caller included,
// and returns when all are done. Idle workers and a caller waiting for the last jobs sleep
// on a futex, never in a yield loop. Nothing here allocates or locks once made.
//
// The workers take the caller's real-time scheduling when it has one (and the process may
// grant it), so a waiting audio thread is never held up by normal-priority work.
class VoiceWorkers
{
public:
    using Job = void (*) (void* context, int index);

    explicit VoiceWorkers (int numThreads);
    ~VoiceWorkers();

    int getNumThreads() const noexcept { return (int) threads.size(); }

    // Runs job (context, i) for every i below count; the caller works too.
    void run (int count, Job job, void* context) noexcept;

    // For measurements: the CPU time the worker threads have used so far, and the time the
    // caller of run() has spent waiting for workers to finish their jobs.
    double getWorkerCpuSeconds() const noexcept;
    double getWaitSeconds() const noexcept { return (double) waitNanoseconds.load (std::memory_order_relaxed) * 1.0e-9; }

private:
    void workerLoop();
    // Takes the next index of the given batch, or -1 once the batch is used up or over.
    int take (std::uint32_t batch) noexcept;
    void finishJob() noexcept;
    void matchCallerScheduling() noexcept;

    std::vector<std::thread> threads;
    std::atomic<bool> quit { false };

    // Batch number in the high half, then the batch's job count and the next index (16 bits
    // each), so a late worker can never take an index of a newer batch.
    std::atomic<std::uint64_t> state { 0 };
    // The futex words: the current batch number (workers sleep on it) and the jobs done in
    // it (the caller sleeps on it).
    std::atomic<std::uint32_t> batchWord { 0 };
    std::atomic<std::uint32_t> done { 0 };
    std::atomic<std::uint32_t> count { 0 };
    std::atomic<Job> job { nullptr };
    std::atomic<void*> context { nullptr };
    std::atomic<std::int64_t> waitNanoseconds { 0 };

    pthread_t lastCaller {};
    bool hasCaller = false;
};
} // namespace sampler
