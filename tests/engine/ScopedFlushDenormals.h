#pragma once

#include <xmmintrin.h>

// Runs the enclosed code with denormals flushed to zero and treated as zero
// (SSE control register), as the audio processor runs the engine; restores
// the previous mode on destruction. Exact output values depend on this mode.
class ScopedFlushDenormals
{
public:
    ScopedFlushDenormals() : savedMode(_mm_getcsr()) { _mm_setcsr(savedMode | flushToZero | denormalsAreZero); }
    ~ScopedFlushDenormals() { _mm_setcsr(savedMode); }

    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

private:
    static constexpr unsigned int flushToZero = 0x8000;
    static constexpr unsigned int denormalsAreZero = 0x0040;
    unsigned int savedMode;
};
