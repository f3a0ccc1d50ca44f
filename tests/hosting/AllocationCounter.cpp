/*
 * Replaces malloc, calloc, realloc and every global operator new with versions that add one to a
 * thread-local counter while counting is on. They then forward to glibc's __libc_ functions, which
 * keeps the replacements from calling themselves. Frees are passed through and never counted.
 * ScopedCount turns counting on for its lifetime and reports how many allocations happened since
 * it was built.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void __libc_free (void*);

namespace
{
// thread_local, so allocations on other threads are never counted.
thread_local bool counting = false;
thread_local std::size_t allocations = 0;

inline void noteAllocation()
{
    if (counting)
        ++allocations;
}
} // namespace

extern "C" void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t n, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (n, size);
}

// Counted on every call, including one with a null pointer.
extern "C" void* realloc (void* p, std::size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

extern "C" void free (void* p) { __libc_free (p); }

void* operator new (std::size_t size)
{
    noteAllocation();
    // A zero size is raised to 1, so new still returns a distinct non-null pointer; failure throws
    // bad_alloc.
    if (auto* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// Forwards to the single-object form, so each array allocation counts once.
void* operator new[] (std::size_t size) { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t) noexcept { __libc_free (p); }

namespace hosting
{
AllocationCounter::ScopedCount::ScopedCount() : start (allocations) { counting = true; }
// counting is one flag per thread, so destroying any ScopedCount stops counting for every other
// ScopedCount alive on that thread.
AllocationCounter::ScopedCount::~ScopedCount() { counting = false; }
// The difference from the snapshot: with start 10 and the counter now at 13, it returns 3.
std::size_t AllocationCounter::ScopedCount::count() const { return allocations - start; }
} // namespace hosting
