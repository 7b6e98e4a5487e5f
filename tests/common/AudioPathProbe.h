#pragma once

#include <cstdint>

// Counts, on the calling thread only, what a real-time audio path must not do
// while a probe is alive:
//   allocations   every global operator new, malloc, calloc, realloc,
//                 posix_memalign and aligned_alloc;
//   deallocations every operator delete and free of a pointer that is not
//                 null (freeing null releases nothing);
//   locks         pthread_mutex_lock and pthread_mutex_trylock, which JUCE's
//                 CriticalSection and std::mutex use.
//
// The executable that links the probe replaces the global operators and
// defines the C functions itself, forwarding to the C library's. It exports
// them, so a plug-in module it loads with dlopen calls these definitions too:
// allocations inside the module are counted like the executable's own. Other
// threads (JUCE's timers, a message thread) are never counted.
class AudioPathProbe
{
public:
    AudioPathProbe();
    ~AudioPathProbe();

    AudioPathProbe (const AudioPathProbe&) = delete;
    AudioPathProbe& operator= (const AudioPathProbe&) = delete;

    int64_t allocations() const;
    int64_t deallocations() const;
    int64_t locks() const;
};
