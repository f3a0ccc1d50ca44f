#pragma once

#include <pthread.h>

namespace core
{
// A recursive mutex with priority inheritance, so the audio thread waiting on a short
// section held by a lower-priority thread lends that thread its priority.
// Satisfies Lockable (lock, try_lock, unlock) for std::lock_guard and std::unique_lock.
class RecursivePriorityMutex
{
public:
    RecursivePriorityMutex()
    {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init (&attr);
        pthread_mutexattr_settype (&attr, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutexattr_setprotocol (&attr, PTHREAD_PRIO_INHERIT);
        pthread_mutex_init (&mutex, &attr);
        pthread_mutexattr_destroy (&attr);
    }

    ~RecursivePriorityMutex() { pthread_mutex_destroy (&mutex); }

    RecursivePriorityMutex (const RecursivePriorityMutex&) = delete;
    RecursivePriorityMutex& operator= (const RecursivePriorityMutex&) = delete;

    void lock() { pthread_mutex_lock (&mutex); }
    bool try_lock() { return pthread_mutex_trylock (&mutex) == 0; }
    void unlock() { pthread_mutex_unlock (&mutex); }

private:
    pthread_mutex_t mutex;
};
} // namespace core
