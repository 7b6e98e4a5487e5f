/*
 * Counts, for each thread, the heap allocations, frees and mutex locks made while an
 * AudioPathProbe is alive on that thread, so a test can check that a stretch of code allocates and
 * locks nothing. The executable defines malloc, calloc, realloc, posix_memalign, aligned_alloc,
 * free, the global operators new and delete, and pthread_mutex_lock and trylock. Each one counts
 * into the thread-local counts and forwards to the next definition, found with dlsym(RTLD_NEXT).
 * next() looks up the C library's functions once, on first use; whatever dlsym asks for during
 * that lookup comes from a fixed static arena. The probe's constructor starts counting from zero
 * on its thread, its destructor stops it, and the readers return the tallies so far.
 */
#include "AudioPathProbe.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <thread>

namespace
{
// Per-thread tallies; they grow only while active is true, which the probe's constructor sets and
// its destructor clears.
struct ThreadCounts
{
    bool active = false;
    int64_t allocations = 0;
    int64_t deallocations = 0;
    int64_t locks = 0;
};

// Plain thread-local storage of trivial type: reading it never allocates or
// locks, so the functions below may use it from the very first allocation.
thread_local ThreadCounts counts;

void countAllocation() noexcept
{
    if (counts.active)
        ++counts.allocations;
}

// A free of null releases nothing and so is not counted.
void countDeallocation (const void* p) noexcept
{
    if (p != nullptr && counts.active)
        ++counts.deallocations;
}

// The definition of name that follows this one in symbol lookup order, normally the C library's or
// pthread's, cast to the caller's function-pointer type.
template <typename Function>
Function nextSymbol (const char* name) noexcept
{
    return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}

// ---- the C library's allocation functions ------------------------------------------------------
struct CLibraryAllocator
{
    void* (*malloc) (std::size_t);
    void* (*calloc) (std::size_t, std::size_t);
    void* (*realloc) (void*, std::size_t);
    int (*posixMemalign) (void**, std::size_t, std::size_t);
    void* (*alignedAlloc) (std::size_t, std::size_t);
    void (*free) (void*);
};

// Filled once by next(); read only after lookupState has reached 2.
CLibraryAllocator cLibrary {};
std::atomic<int> lookupState { 0 }; // 0: not looked up, 1: being looked up, 2: known
// True only on the thread doing the lookup, while it runs dlsym, so the allocations dlsym makes
// there go to the arena instead of re-entering the lookup.
thread_local bool lookingUpHere = false;

// dlsym may itself ask for memory (calloc, for its error state) while the
// functions are being looked up. Those few requests come from this arena,
// each behind a header holding its size, and are never given back.
constexpr std::size_t arenaHeader = 16;
alignas (std::max_align_t) char bootstrapArena[16384];
// Bytes handed out so far; fetch_add lets threads take slices without a lock.
std::atomic<std::size_t> bootstrapUsed { 0 };

void* bootstrapAllocate (std::size_t size) noexcept
{
    // The header plus the size rounded up to 16: a request of 5 takes 16 + 16 = 32 bytes, so every
    // block's offset stays a multiple of 16.
    const std::size_t rounded = arenaHeader + ((size + 15) & ~std::size_t { 15 });
    const std::size_t offset = bootstrapUsed.fetch_add (rounded);

    // A request larger than the arena, or one that would run past its end, gets null; the space
    // already reserved by fetch_add is not returned.
    if (size > sizeof (bootstrapArena) || offset + rounded > sizeof (bootstrapArena))
        return nullptr;

    // The header holds the requested size, not the rounded one; realloc reads it back through
    // bootstrapSize to know how many bytes to copy.
    std::memcpy (bootstrapArena + offset, &size, sizeof (size));
    return bootstrapArena + offset + arenaHeader; // zero: static storage, never reused
}

// Arena blocks are recognised by address alone, so free and realloc need no lookup to tell them
// apart.
bool fromBootstrapArena (const void* p) noexcept
{
    const auto* byte = static_cast<const char*> (p);
    return byte >= bootstrapArena && byte < bootstrapArena + sizeof (bootstrapArena);
}

std::size_t bootstrapSize (const void* p) noexcept
{
    std::size_t size = 0;
    std::memcpy (&size, static_cast<const char*> (p) - arenaHeader, sizeof (size));
    return size;
}

// The C library's functions, or null while this thread is looking them up.
const CLibraryAllocator* next() noexcept
{
    // Fast path once the lookup is done: the acquire pairs with the release store below, so every
    // pointer is seen complete.
    if (lookupState.load (std::memory_order_acquire) == 2)
        return &cLibrary;

    // Reached from an allocation dlsym makes on this thread; the callers then fall back to the
    // arena.
    if (lookingUpHere)
        return nullptr;

    int expected = 0;
    // Only the thread that moves the state from 0 to 1 performs the lookup.
    if (lookupState.compare_exchange_strong (expected, 1, std::memory_order_acq_rel))
    {
        lookingUpHere = true;
        cLibrary.malloc = nextSymbol<decltype (cLibrary.malloc)> ("malloc");
        cLibrary.calloc = nextSymbol<decltype (cLibrary.calloc)> ("calloc");
        cLibrary.realloc = nextSymbol<decltype (cLibrary.realloc)> ("realloc");
        cLibrary.posixMemalign = nextSymbol<decltype (cLibrary.posixMemalign)> ("posix_memalign");
        cLibrary.alignedAlloc = nextSymbol<decltype (cLibrary.alignedAlloc)> ("aligned_alloc");
        cLibrary.free = nextSymbol<decltype (cLibrary.free)> ("free");
        lookingUpHere = false;
        lookupState.store (2, std::memory_order_release);
        return &cLibrary;
    }

    // Another thread is looking them up; it needs no memory from this one.
    while (lookupState.load (std::memory_order_acquire) != 2)
        std::this_thread::yield();

    return &cLibrary;
}

void* uncountedMalloc (std::size_t size) noexcept
{
    const CLibraryAllocator* c = next();
    return c != nullptr ? c->malloc (size) : bootstrapAllocate (size);
}

int uncountedPosixMemalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    const CLibraryAllocator* c = next();
    // During the lookup no aligned memory is available, so the call reports ENOMEM.
    return c != nullptr ? c->posixMemalign (result, alignment, size) : ENOMEM;
}

void uncountedFree (void* p) noexcept
{
    // Arena blocks are never given back; null is ignored, as free allows.
    if (p == nullptr || fromBootstrapArena (p))
        return;

    if (const CLibraryAllocator* c = next())
        c->free (p);
}

// ---- what the global operators do ----------------------------------------------------------------
void* allocateForNew (std::size_t size)
{
    // Counted once here; the malloc underneath goes through uncountedMalloc, so one new counts as
    // one allocation, not two.
    countAllocation();
    // A zero-size request asks for 1 byte, so each new returns a distinct non-null pointer.
    if (void* p = uncountedMalloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAlignedForNew (std::size_t size, std::align_val_t alignment)
{
    countAllocation();
    const auto requested = static_cast<std::size_t> (alignment);
    void* p = nullptr;
    // posix_memalign needs an alignment of at least sizeof(void*), so smaller alignments are
    // raised to it.
    if (uncountedPosixMemalign (&p, requested < sizeof (void*) ? sizeof (void*) : requested, size == 0 ? 1 : size) == 0)
        return p;
    throw std::bad_alloc();
}

void releaseForDelete (void* p) noexcept
{
    countDeallocation (p);
    uncountedFree (p);
}
} // namespace

AudioPathProbe::AudioPathProbe()
{
    // Resets only this thread's tallies; allocations on other threads never reach this probe.
    counts = ThreadCounts { true, 0, 0, 0 };
}

AudioPathProbe::~AudioPathProbe()
{
    counts.active = false;
}

int64_t AudioPathProbe::allocations() const
{
    return counts.allocations;
}

int64_t AudioPathProbe::deallocations() const
{
    return counts.deallocations;
}

int64_t AudioPathProbe::locks() const
{
    return counts.locks;
}

// ---- the C allocation functions ------------------------------------------------------------------
// The executable's definitions take precedence over the C library's for every
// caller in the process (the C++ library and dlopened modules included); each
// counts and forwards to the next definition.
extern "C" void* malloc (std::size_t size) noexcept
{
    countAllocation();
    return uncountedMalloc (size);
}

extern "C" void* calloc (std::size_t count, std::size_t size) noexcept
{
    countAllocation();
    // Forwarded whole so the C library does the zeroing; the arena fallback needs none, as its
    // static bytes start zero and are never reused.
    if (const CLibraryAllocator* c = next())
        return c->calloc (count, size);

    // count * size must fit a size_t before it is taken from the arena; otherwise the request
    // fails as calloc requires.
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    return bootstrapAllocate (count * size);
}

extern "C" void* realloc (void* p, std::size_t size) noexcept
{
    countAllocation();
    const CLibraryAllocator* c = next();

    // Ordinary blocks, and realloc of null (a plain allocation), go to the C library's realloc,
    // which must never receive an arena pointer.
    if (p == nullptr || ! fromBootstrapArena (p))
        return c != nullptr ? c->realloc (p, size) : bootstrapAllocate (size);

    // An arena block is moved: a fresh block is taken and the smaller of the two sizes copied,
    // e.g. 24 bytes when a 40-byte block shrinks to 24; the arena block stays taken.
    void* moved = c != nullptr ? c->malloc (size) : bootstrapAllocate (size);
    if (moved != nullptr)
    {
        const std::size_t old = bootstrapSize (p);
        std::memcpy (moved, p, old < size ? old : size);
    }
    return moved;
}

extern "C" int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    countAllocation();
    return uncountedPosixMemalign (result, alignment, size);
}

extern "C" void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    countAllocation();
    const CLibraryAllocator* c = next();
    // aligned_alloc has no arena fallback and returns null during the lookup.
    return c != nullptr ? c->alignedAlloc (alignment, size) : nullptr;
}

extern "C" void free (void* p) noexcept
{
    countDeallocation (p);
    uncountedFree (p);
}

// ---- global allocation functions -----------------------------------------------------------------
void* operator new (std::size_t size) { return allocateForNew (size); }
void* operator new[] (std::size_t size) { return allocateForNew (size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAlignedForNew (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAlignedForNew (size, alignment); }

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms share the counting path and turn its bad_alloc into null.
    try { return allocateForNew (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocateForNew (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try { return allocateAlignedForNew (size, alignment); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try { return allocateAlignedForNew (size, alignment); } catch (...) { return nullptr; }
}

// Every delete form ignores size and alignment: memory from malloc and from posix_memalign is
// released alike by free.
void operator delete (void* p) noexcept { releaseForDelete (p); }
void operator delete[] (void* p) noexcept { releaseForDelete (p); }
void operator delete (void* p, std::size_t) noexcept { releaseForDelete (p); }
void operator delete[] (void* p, std::size_t) noexcept { releaseForDelete (p); }
void operator delete (void* p, std::align_val_t) noexcept { releaseForDelete (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { releaseForDelete (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { releaseForDelete (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { releaseForDelete (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { releaseForDelete (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { releaseForDelete (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { releaseForDelete (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { releaseForDelete (p); }

// ---- interposed mutex functions ------------------------------------------------------------------
extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using Lock = int (*) (pthread_mutex_t*);
    // Looked up on the first call and kept in a function-local static.
    static const Lock nextLock = nextSymbol<Lock> ("pthread_mutex_lock");
    // Counted before locking, so a call that blocks is counted as soon as it starts.
    if (counts.active)
        ++counts.locks;
    return nextLock (mutex);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    using Lock = int (*) (pthread_mutex_t*);
    // A trylock counts as a lock whether or not it succeeds.
    static const Lock nextTryLock = nextSymbol<Lock> ("pthread_mutex_trylock");
    if (counts.active)
        ++counts.locks;
    return nextTryLock (mutex);
}
