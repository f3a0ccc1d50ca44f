/*
 * Counts heap allocations made on the calling thread while an AllocationCounter is alive, by
 * replacing every form of operator new and, in glibc builds without a sanitizer, malloc, calloc
 * and realloc as well. Every replacement calls noteAllocation before it allocates. That function
 * bumps a thread-local tally only while the thread-local counting flag is set. A counter snapshots
 * the tally and the flag when it is built and turns counting on. It restores the earlier flag when
 * it is stopped or destroyed, so counters can nest on one thread.
 */
#include "support/AllocationCounter.h"
#include "support/SanitizerBuild.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#if defined(TESSIVANE_ADDRESS_SANITIZER) || defined(TESSIVANE_THREAD_SANITIZER)
 // Sanitizer builds leave malloc and friends alone; only operator new is counted there.
 #define TESSIVANE_COUNT_MALLOC 0
#elif defined(__GLIBC__)
 #define TESSIVANE_COUNT_MALLOC 1
#else
 #define TESSIVANE_COUNT_MALLOC 0
#endif

namespace
{
// Plain thread-local PODs: initialised statically, so touching them never allocates.
thread_local bool counting = false;
// Grows for the thread's whole life and is never reset; counters measure differences against a
// snapshot of it.
thread_local std::size_t allocations = 0;

// Every counted entry point calls this exactly once per call, before forwarding to the real
// allocator.
inline void noteAllocation() noexcept
{
    if (counting)
        ++allocations;
}
} // namespace

#if TESSIVANE_COUNT_MALLOC
// glibc's own entry points, so the interposed functions below can forward to them.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);

// Forwards to glibc's own entry point rather than std::malloc, which would call this same function
// again.
extern "C" void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

// Each call counts as one allocation, whether it grows, shrinks or moves the block.
extern "C" void* realloc (void* pointer, std::size_t size)
{
    noteAllocation();
    return __libc_realloc (pointer, size);
}

namespace
{
// operator new below goes through the counted malloc: count once, there.
inline void* rawAllocate (std::size_t size) noexcept { return __libc_malloc (size == 0 ? 1 : size); }
} // namespace
#else
namespace
{
// malloc is not replaced in this branch, so std::malloc adds no second count.
inline void* rawAllocate (std::size_t size) noexcept { return std::malloc (size == 0 ? 1 : size); }
} // namespace
#endif

namespace
{
// A zero-byte request allocates one byte, so the pointer is non-null and distinct. A null result
// becomes std::bad_alloc, as plain operator new requires.
void* allocate (std::size_t size)
{
    noteAllocation();
    if (auto* pointer = rawAllocate (size))
        return pointer;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    void* pointer = nullptr;
    // posix_memalign needs an alignment that is a multiple of sizeof (void*), so smaller requests
    // are raised: alignment 4 on a 64-bit build becomes 8.
    const auto align = std::max (static_cast<std::size_t> (alignment), sizeof (void*));
    if (posix_memalign (&pointer, align, size == 0 ? 1 : size) != 0 || pointer == nullptr)
        throw std::bad_alloc();
    return pointer;
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms share the throwing path and turn any failure into nullptr.
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, alignment); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, alignment); } catch (...) { return nullptr; }
}

// Every delete form frees with std::free, which covers both malloc and posix_memalign blocks;
// freeing is never counted.
void operator delete (void* pointer) noexcept { std::free (pointer); }
void operator delete[] (void* pointer) noexcept { std::free (pointer); }
void operator delete (void* pointer, std::size_t) noexcept { std::free (pointer); }
void operator delete[] (void* pointer, std::size_t) noexcept { std::free (pointer); }
void operator delete (void* pointer, const std::nothrow_t&) noexcept { std::free (pointer); }
void operator delete[] (void* pointer, const std::nothrow_t&) noexcept { std::free (pointer); }
void operator delete (void* pointer, std::align_val_t) noexcept { std::free (pointer); }
void operator delete[] (void* pointer, std::align_val_t) noexcept { std::free (pointer); }
void operator delete (void* pointer, std::size_t, std::align_val_t) noexcept { std::free (pointer); }
void operator delete[] (void* pointer, std::size_t, std::align_val_t) noexcept { std::free (pointer); }
void operator delete (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { std::free (pointer); }
void operator delete[] (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { std::free (pointer); }

namespace testing_support
{
// Captures the outer state before switching counting on, so an enclosing counter keeps counting
// through this one and its own flag is restored later.
AllocationCounter::AllocationCounter() noexcept
    : start (allocations), wasCounting (counting)
{
    counting = true;
}

AllocationCounter::~AllocationCounter()
{
    // Restores the saved flag even after stop, which has already restored it; doing it twice is
    // harmless.
    counting = wasCounting;
}

std::size_t AllocationCounter::count() const noexcept
{
    // While active, the difference from the snapshot. Example: start 10, tally now 13 gives 3.
    // After stop, the frozen value.
    return active ? allocations - start : stopped;
}

void AllocationCounter::reset() noexcept
{
    // Re-bases on the current tally; after stop this makes count() return zero, because active
    // stays false.
    start = allocations;
    stopped = 0;
}

void AllocationCounter::stop() noexcept
{
    if (! active)
        return;

    // Freezes the value and hands the counting flag back at once, so allocations made afterwards
    // on this thread are not counted by this counter.
    stopped = allocations - start;
    active = false;
    counting = wasCounting;
}

bool AllocationCounter::countsMalloc() noexcept
{
    // Tells tests whether malloc-based allocations are visible, so expectations about plain malloc
    // calls can be skipped where they are not.
    return TESSIVANE_COUNT_MALLOC != 0;
}
} // namespace testing_support
