/*
 * A one-flag event on a mutex and condition variable: signal() sets the flag under the lock and
 * wakes all waiters, and wait() blocks until the flag is set or the time-out passes.
 */
#include "foundation/WaitableEvent.h"

#include <chrono>

namespace async
{
void WaitableEvent::signal()
{
    {
        std::lock_guard<std::mutex> lock (mutex);
        signalled = true;
    }
    condition.notify_all();
}

bool WaitableEvent::wait (int timeoutMs)
{
    std::unique_lock<std::mutex> lock (mutex);
    const auto isSignalled = [this] { return signalled.load(); };

    if (timeoutMs < 0)
        condition.wait (lock, isSignalled);
    else
        condition.wait_until (lock, std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs), isSignalled);

    // The exchange clears the flag, so when signal() wakes several waiters only the first to
    // retake the lock returns true; a time-out with no signal returns false.
    return signalled.exchange (false);
}
} // namespace async
