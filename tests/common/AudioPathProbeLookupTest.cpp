// A plug-in module that a host test loads with dlopen reaches malloc, free and
// the mutex functions through the dynamic linker's global lookup. Its calls
// are counted only if that lookup finds the probe's definitions in the
// executable rather than the C library's; these cases call each function the
// way a loaded module does.

#include "AudioPathProbe.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

namespace
{
template <typename Function>
Function lookUp (const char* name)
{
    return reinterpret_cast<Function> (dlsym (RTLD_DEFAULT, name));
}

using Free = void (*) (void*);

void freeAsAModule (void* p)
{
    lookUp<Free> ("free") (p);
}

struct LookedUpRoute
{
    const char* name;
    void (*run)();
    std::int64_t allocations;
    std::int64_t deallocations;
    std::int64_t locks;
};

std::ostream& operator<< (std::ostream& os, const LookedUpRoute& route)
{
    return os << route.name;
}

class AudioPathProbeLookup : public ::testing::TestWithParam<LookedUpRoute> {};

TEST_P (AudioPathProbeLookup, ModulesReachTheProbe)
{
    const auto& route = GetParam();
    std::int64_t allocations = 0, deallocations = 0, locks = 0;
    {
        const AudioPathProbe probe;
        route.run();
        allocations = probe.allocations();
        deallocations = probe.deallocations();
        locks = probe.locks();
    }

    EXPECT_EQ (allocations, route.allocations);
    EXPECT_EQ (deallocations, route.deallocations);
    EXPECT_EQ (locks, route.locks);
}

// Each host test executable instantiates the cases under its own prefix
// (TILVAR_LOOKUP_PREFIX, e.g. Vst2Host), so that their CTest names differ. The
// extra macro lets the prefix expand before GoogleTest pastes it.
#define INSTANTIATE_UNDER(prefix, ...) INSTANTIATE_TEST_SUITE_P (prefix, __VA_ARGS__)

#ifndef TILVAR_LOOKUP_PREFIX
#error "TILVAR_LOOKUP_PREFIX must name the executable's test prefix"
#endif

INSTANTIATE_UNDER (TILVAR_LOOKUP_PREFIX, AudioPathProbeLookup,
    ::testing::Values (
        LookedUpRoute { "Malloc", [] { freeAsAModule (lookUp<void* (*) (std::size_t)> ("malloc") (64)); }, 1, 1, 0 },
        LookedUpRoute { "Calloc", [] { freeAsAModule (lookUp<void* (*) (std::size_t, std::size_t)> ("calloc") (8, 8)); }, 1, 1, 0 },
        LookedUpRoute { "Realloc", [] {
            freeAsAModule (lookUp<void* (*) (void*, std::size_t)> ("realloc") (nullptr, 64)); }, 1, 1, 0 },
        LookedUpRoute { "PosixMemalign", [] {
            void* p = nullptr;
            if (lookUp<int (*) (void**, std::size_t, std::size_t)> ("posix_memalign") (&p, 64, 64) == 0)
                freeAsAModule (p); }, 1, 1, 0 },
        LookedUpRoute { "AlignedAlloc", [] {
            freeAsAModule (lookUp<void* (*) (std::size_t, std::size_t)> ("aligned_alloc") (64, 64)); }, 1, 1, 0 },
        LookedUpRoute { "OperatorNew", [] {
            lookUp<void (*) (void*)> ("_ZdlPv") (lookUp<void* (*) (std::size_t)> ("_Znwm") (64)); }, 1, 1, 0 },
        LookedUpRoute { "MutexLock", [] {
            pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
            if (lookUp<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock") (&mutex) == 0)
                pthread_mutex_unlock (&mutex); }, 0, 0, 1 },
        LookedUpRoute { "MutexTryLock", [] {
            pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
            if (lookUp<int (*) (pthread_mutex_t*)> ("pthread_mutex_trylock") (&mutex) == 0)
                pthread_mutex_unlock (&mutex); }, 0, 0, 1 }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
