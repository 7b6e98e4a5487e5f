#pragma once

#include <cstdio>
#include <cstdlib>

// A property that must hold after every fuzzed input. When it does not, the
// fuzzer stops like on a crash: libFuzzer prints the stack, saves the input
// as a crash-* file and exits with an error, so CTest fails.
inline void fuzzCheck (bool holds, const char* property)
{
    if (! holds)
    {
        std::fprintf (stderr, "\n==== fuzz check failed: %s\n", property);
        std::abort();
    }
}
