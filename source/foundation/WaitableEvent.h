#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace async
{
// An auto-reset event: signal() wakes every waiter; a successful wait consumes the signal.
class WaitableEvent
{
public:
    WaitableEvent() = default;
    WaitableEvent (const WaitableEvent&) = delete;
    WaitableEvent& operator= (const WaitableEvent&) = delete;

    void signal();

    // Waits up to timeoutMs (a negative time-out waits for ever); returns whether it was signalled.
    bool wait (int timeoutMs);

private:
    std::mutex mutex;
    std::condition_variable condition;
    std::atomic<bool> signalled { false };
};
} // namespace async
