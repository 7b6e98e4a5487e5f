#pragma once

#include "RadixTwoFft.h"

#include <cstdint>
#include <vector>

// Transform between fftSize real samples and the fftSize/2 + 1 bins from zero
// frequency to Nyquist, through one complex FFT of fftSize/2 points: even
// samples become the real parts, odd samples the imaginary parts, and a split
// pass with the rotation tables separates (or recombines) the two halves.
//
// forward():  X[k] = sum_j x[j] * e^(-2*pi*i*k*j/fftSize), k = 0..fftSize/2, unscaled.
// inverse():  carries the whole factor 1/fftSize, so forward then inverse
//             returns the input within float rounding.
//
// prepare() runs outside processing; forward() and inverse() run on the audio
// thread, allocate nothing and use re/im as scratch, so an instance serves one
// caller at a time. Before a successful prepare() both do nothing.
class RealFft
{
public:
    // size: real samples per transform, a power of two of at least 2. Any
    // other size is refused and leaves the instance exactly as it was.
    void prepare(int32_t size);

    // input: fftSize samples. outRe/outIm: fftSize/2 + 1 bins, all overwritten.
    void forward(const float* input, float* outRe, float* outIm);

    // inRe/inIm: fftSize/2 + 1 bins, all read (the imaginary parts of bins 0
    // and fftSize/2 included). output: fftSize samples, all overwritten.
    void inverse(const float* inRe, const float* inIm, float* output);

    int32_t fftSize = 0;       // real samples per transform
    int32_t halfSize = 0;      // complex points, and the index of the Nyquist bin
    RadixTwoFft complexFft;    // prepared for halfSize points
    std::vector<float> re;     // work array: real parts of the halfSize points
    std::vector<float> im;     // work array: imaginary parts of the halfSize points
    std::vector<float> splitCos;  // cos(2*pi*k/fftSize), k = 0..halfSize
    std::vector<float> splitSin;  // sin(2*pi*k/fftSize), k = 0..halfSize
};
