#pragma once

#include <cstdint>
#include <vector>

// In-place iterative radix-2 complex FFT on separate real and imaginary float
// arrays: bit-reversed reordering, then butterfly stages. Every factor comes
// from tables filled in prepare(), so transform() allocates nothing and
// evaluates no trigonometric function (audio thread safe).
//
// Forward:  Z[k] = sum_m z[m] * e^(-2*pi*i*k*m/n), unscaled.
// Inverse:  z[m] = (1/n) * sum_k Z[k] * e^(+2*pi*i*k*m/n).
class RadixTwoFft
{
public:
    // Prepares for n complex points; n must be a power of two (1 is allowed:
    // the transform is then the identity, bar the inverse's factor 1/1).
    // Allocates only when a table's capacity is too small.
    void prepare(int32_t n);

    // Transforms the n points held in re[0..n) and im[0..n) in place; the
    // result is in natural order.
    void transform(float* re, float* im, bool inverse);

    int32_t n = 0;                    // number of complex points
    int32_t log2n = 0;                // bits of a point index
    std::vector<int32_t> bitReverse;  // index i with its low log2n bits reversed
    std::vector<float> cosTable;      // cos(-2*pi*j/n), j < n/2
    std::vector<float> sinTable;      // sin(-2*pi*j/n), j < n/2
};
