/*
 * Replaces pthread_mutex_lock so that, while a counter is alive on the calling thread, a lock
 * first tries without waiting and counts a busy mutex before taking the real lock. LockWaitCounter
 * turns this thread-local counting on and reports waits since its start.
 */
#include "LockWaitCounter.h"

#include <cerrno>
#include <dlfcn.h>
#include <pthread.h>

namespace
{
using LockFunction = int (*) (pthread_mutex_t*);

thread_local bool counting = false;
thread_local std::size_t waits = 0;

LockFunction realLock()
{
    static const auto function = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    return function;
}

// Resolve before any test runs, so the first lock never has to.
[[maybe_unused]] const auto resolvedAtStart = realLock();
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (counting)
    {
        // Only EBUSY is counted as a wait; any other trylock error goes on to the real lock
        // uncounted.
        const auto result = pthread_mutex_trylock (mutex);
        if (result == 0)
            return 0;
        if (result == EBUSY)
            ++waits;
    }
    return realLock() (mutex);
}

namespace hosting
{
// The total never resets, so count() is the difference from this snapshot.
LockWaitCounter::LockWaitCounter() : start (waits) { counting = true; }
LockWaitCounter::~LockWaitCounter() { counting = false; }
std::size_t LockWaitCounter::count() const { return waits - start; }
} // namespace hosting
