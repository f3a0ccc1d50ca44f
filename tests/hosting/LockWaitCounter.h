#pragma once

#include <cstddef>

namespace hosting
{
// Counts, on the current thread while it is alive, how often pthread_mutex_lock found its
// mutex taken and had to wait. The test program replaces pthread_mutex_lock and exports it,
// so the loaded plug-in's locks are seen too (std::mutex included).
class LockWaitCounter
{
public:
    LockWaitCounter();
    ~LockWaitCounter();

    LockWaitCounter (const LockWaitCounter&) = delete;
    LockWaitCounter& operator= (const LockWaitCounter&) = delete;

    std::size_t count() const;

private:
    std::size_t start;
};
} // namespace hosting
