#pragma once

#include <cstddef>

namespace hosting
{
// Counts heap allocations made on the calling thread while a ScopedCount is alive. The test
// program replaces operator new and malloc and exports them, so the loaded plug-in's
// allocations are counted too.
struct AllocationCounter
{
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
