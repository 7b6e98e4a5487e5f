#pragma once

#include <cstring>

// True when the two floats are the same bit pattern: tells 0.0f from -0.0f and
// matches a NaN with itself, as checks of a bit-exact output must.
inline bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}
