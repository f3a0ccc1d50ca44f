#pragma once

#include <cstddef>

namespace testing_support
{
// Counts heap allocations made on the current thread while it is alive, e.g. around an
// audio callback to show that it does not allocate. Covers operator new in every form
// and, in builds without a sanitizer, malloc, calloc and realloc (JUCE's buffers use them).
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    // Allocations on this thread since construction, or since the last reset.
    std::size_t count() const noexcept;
    void reset() noexcept;

    // Stops counting early; count() keeps the value reached.
    void stop() noexcept;

    // True when plain malloc calls are counted too, not only operator new.
    static bool countsMalloc() noexcept;

private:
    std::size_t start;
    std::size_t stopped = 0;
    bool active = true;
    bool wasCounting;
};
} // namespace testing_support
