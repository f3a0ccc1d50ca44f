#pragma once

#include <juce_core/juce_core.h>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace sampler
{
// A few threads, made off the audio thread, that render voices in parallel with the audio
// thread: run() hands out the indices of one batch to whoever is free, the caller included,
// and returns when all are done. Nothing here allocates or locks for long once made.
class VoiceWorkers
{
public:
    using Job = void (*) (void* context, int index);

    explicit VoiceWorkers (int numThreads);
    ~VoiceWorkers();

    int getNumThreads() const noexcept { return (int) threads.size(); }

    // For measurements: the CPU time the worker threads have used so far, and the time the
    // caller of run() has spent waiting for workers to finish their jobs.
    double getWorkerCpuSeconds() const noexcept;
    double getWaitSeconds() const noexcept { return (double) waitNanoseconds.load (std::memory_order_relaxed) * 1.0e-9; }

    // Runs job (context, i) for every i below count; the caller works too.
    void run (int count, Job job, void* context) noexcept;

private:
    void workerLoop (size_t index);
    // Takes the next index of the given batch, or -1 once the batch is used up or over.
    int take (std::uint32_t batch) noexcept;

    std::vector<std::thread> threads;
    std::vector<std::unique_ptr<juce::WaitableEvent>> wakeUps;
    std::atomic<bool> quit { false };

    // Batch number in the high half, next index in the low half, so a late worker can
    // never take an index of a newer batch.
    std::atomic<std::uint64_t> state { 0 };
    std::atomic<int> done { 0 };
    std::atomic<int> count { 0 };
    std::atomic<Job> job { nullptr };
    std::atomic<void*> context { nullptr };
    std::atomic<std::int64_t> waitNanoseconds { 0 };
};
} // namespace sampler
