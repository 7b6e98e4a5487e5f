#pragma once

#include <cstdint>

// Counts, on the calling thread only, the heap allocations (every form of
// global operator new) and the mutex locks (pthread_mutex_lock and
// pthread_mutex_trylock, which JUCE's CriticalSection and std::mutex use)
// made while a probe is alive. The test binary replaces the global operators
// and interposes the two pthread functions to do the counting; other threads
// (JUCE's timers, the message thread) are never counted.
class AudioPathProbe
{
public:
    AudioPathProbe();
    ~AudioPathProbe();

    AudioPathProbe(const AudioPathProbe&) = delete;
    AudioPathProbe& operator=(const AudioPathProbe&) = delete;

    int64_t allocations() const;
    int64_t locks() const;
};
