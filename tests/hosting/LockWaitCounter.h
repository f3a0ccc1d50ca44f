#pragma once

#include <cstddef>

namespace hosting
{
// Counts, on the calling thread while a ScopedCount is alive, how often pthread_mutex_lock
// found its mutex taken and had to wait. The test program replaces pthread_mutex_lock and
// exports it, so the loaded plug-in's locks are seen too (std::mutex included).
class LockWaitCounter
{
public:
    class ScopedCount
    {
    public:
        ScopedCount();
        ~ScopedCount();
        std::size_t count() const;

    private:
        std::size_t start;
    };
};
} // namespace hosting
