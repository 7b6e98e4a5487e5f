#pragma once

#include <cstdio>
#include <cstdlib>

// A property that must hold after every fuzzed input. When it does not, the
// fuzzer stops like on a crash: libFuzzer prints the stack, saves the input
// as a crash-* file and exits with an error, so CTest fails.
//
// The message carries "ERROR:" because a fork-mode campaign run with
// -ignore_crashes=1 keeps, of a crashed job's log, only the lines holding
// "ERROR:" (or "runtime error:"); without it such a campaign reports nothing
// but "libFuzzer: deadly signal" and the failed property is lost.
inline void fuzzCheck (bool holds, const char* property)
{
    if (! holds)
    {
        std::fprintf (stderr, "\n==== ERROR: fuzz check failed: %s\n", property);
        std::abort();
    }
}
