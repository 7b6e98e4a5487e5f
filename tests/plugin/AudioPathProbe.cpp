/*
 * Counts, per thread, the heap allocations and mutex locks made while an AudioPathProbe is alive.
 * Every form of global operator new funnels into allocate or allocateAligned, which bump the
 * calling thread's counter only while its active flag is set. The pthread_mutex_lock and
 * pthread_mutex_trylock defined here bump the lock counter the same way, then forward to the next
 * definition found through dlsym(RTLD_NEXT). Constructing a probe zeroes and arms the calling
 * thread's counters and destroying it disarms them, so only calls made between the two are
 * counted. The replaced delete forms hand memory straight to std::free.
 */
#include "AudioPathProbe.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>
#include <new>

namespace
{
// Per-thread gate and tallies; active defaults to false, so a thread that never constructs a probe
// counts nothing.
struct ThreadCounts
{
    bool active = false;
    int64_t allocations = 0;
    int64_t locks = 0;
};

// Plain thread-local storage of trivial type: reading it never allocates or
// locks, so the replaced operators may use it from the very first allocation.
thread_local ThreadCounts counts;

// Called before the memory is obtained, so an allocation that then fails still counts.
void countAllocation() noexcept
{
    if (counts.active)
        ++counts.allocations;
}

// A zero-byte request becomes one byte, so operator new(0) still yields a distinct non-null
// pointer; a failed malloc throws std::bad_alloc without calling any new-handler.
void* allocate(std::size_t size)
{
    countAllocation();
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// posix_memalign requires an alignment that is a multiple of sizeof(void*), so smaller requests
// are raised to it; for example, alignment 4 on a 64-bit build becomes 8. The result may be
// released with std::free, which the delete forms below rely on.
void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    countAllocation();
    void* p = nullptr;
    const std::size_t a = static_cast<std::size_t>(alignment) < sizeof(void*) ? sizeof(void*)
                                                                              : static_cast<std::size_t>(alignment);
    if (posix_memalign(&p, a, size == 0 ? 1 : size) == 0)
        return p;
    throw std::bad_alloc();
}

// Resolves the definition of name that comes after this one in symbol lookup order and casts it to
// the requested function pointer type.
template <typename Function>
Function nextSymbol(const char* name) noexcept
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}
} // namespace

// Resets both tallies as well as arming them, so a second probe on the same thread discards what
// an earlier one had counted.
AudioPathProbe::AudioPathProbe()
{
    counts = ThreadCounts{ true, 0, 0 };
}

// Disarms the thread whatever other probes still live on it; the tallies stay readable until the
// next probe resets them.
AudioPathProbe::~AudioPathProbe()
{
    counts.active = false;
}

// Reads the calling thread's tally, which is the constructing thread's only when called from that
// thread.
int64_t AudioPathProbe::allocations() const
{
    return counts.allocations;
}

int64_t AudioPathProbe::locks() const
{
    return counts.locks;
}

// ---- global allocation functions -------------------------------------------------------------
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }

// The nothrow forms share the counting path and turn the bad_alloc from allocate into nullptr.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate(size); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate(size); } catch (...) { return nullptr; }
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try { return allocateAligned(size, alignment); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try { return allocateAligned(size, alignment); } catch (...) { return nullptr; }
}

// Frees are not counted; the sized and aligned variants ignore their extra arguments, because
// memory from both malloc and posix_memalign goes back through std::free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

// ---- interposed mutex functions --------------------------------------------------------------
// The executable's definitions take precedence over libc's for every caller in
// the process; each forwards to the next definition after counting.
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    using Lock = int (*)(pthread_mutex_t*);
    // The next definition is resolved once, on the first call from any thread.
    static const Lock next = nextSymbol<Lock>("pthread_mutex_lock");
    // Counted before forwarding, so a lock that later fails or blocks is still counted.
    if (counts.active)
        ++counts.locks;
    return next(mutex);
}

extern "C" int pthread_mutex_trylock(pthread_mutex_t* mutex)
{
    using Lock = int (*)(pthread_mutex_t*);
    // A trylock counts even when the mutex is busy and the call returns without locking.
    static const Lock next = nextSymbol<Lock>("pthread_mutex_trylock");
    if (counts.active)
        ++counts.locks;
    return next(mutex);
}
