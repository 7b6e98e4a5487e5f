#include "RealFft.h"

#include <cmath>
#include <cstddef>

namespace
{
bool isPowerOfTwoOfAtLeastTwo(int32_t size)
{
    return size >= 2 && (size & (size - 1)) == 0;
}
} // namespace

void RealFft::prepare(int32_t size)
{
    if (!isPowerOfTwoOfAtLeastTwo(size))
        return;

    const int32_t half = size / 2;

    // Marked unprepared until every array is in place: a failed allocation
    // then leaves an instance whose transforms do nothing.
    fftSize = 0;
    halfSize = 0;

    complexFft.prepare(half);
    re.assign(static_cast<std::size_t>(half), 0.0f);
    im.assign(static_cast<std::size_t>(half), 0.0f);

    // Factors in double, rounded once to float.
    splitCos.assign(static_cast<std::size_t>(half) + 1, 0.0f);
    splitSin.assign(static_cast<std::size_t>(half) + 1, 0.0f);
    for (int32_t k = 0; k <= half; ++k)
    {
        const double angle = (static_cast<double>(k) * 6.283185307179586) / static_cast<double>(size);
        splitCos[static_cast<std::size_t>(k)] = static_cast<float>(std::cos(angle));
        splitSin[static_cast<std::size_t>(k)] = static_cast<float>(std::sin(angle));
    }

    fftSize = size;
    halfSize = half;
}

void RealFft::forward(const float* input, float* outRe, float* outIm)
{
    if (fftSize == 0)
        return;

    const int32_t points = halfSize;
    for (int32_t m = 0; m < points; ++m)
    {
        re[static_cast<std::size_t>(m)] = input[2 * m];
        im[static_cast<std::size_t>(m)] = input[2 * m + 1];
    }

    complexFft.transform(re.data(), im.data(), false);

    // Bins 0 and Nyquist use the same formula and both read point 0 twice;
    // the written operand order is part of the bit-exact output.
    for (int32_t k = 0; k <= points; ++k)
    {
        const std::size_t a = static_cast<std::size_t>(k % points);
        const std::size_t b = static_cast<std::size_t>((points - k) % points);
        const float ar = re[a];
        const float ai = im[a];
        const float br = re[b];
        const float bi = im[b];
        const float c = splitCos[static_cast<std::size_t>(k)];
        const float s = splitSin[static_cast<std::size_t>(k)];

        const float o = (bi + ai) * 0.5f;       // odd samples' spectrum, real part
        const float t = (ar - br) * (-0.5f);    // odd samples' spectrum, imaginary part
        outRe[k] = (o * c - t * (-s)) + (br + ar) * 0.5f;
        outIm[k] = (o * (-s) + t * c) + (ai - bi) * 0.5f;
    }
}

void RealFft::inverse(const float* inRe, const float* inIm, float* output)
{
    if (fftSize == 0)
        return;

    const int32_t points = halfSize;

    // Rebuild even spectrum + i * odd spectrum; the partner bin runs from
    // Nyquist down to 1 (no wrap-around).
    for (int32_t j = 0; j < points; ++j)
    {
        const float xr = inRe[j];
        const float xi = inIm[j];
        const float yr = inRe[points - j];
        const float yi = inIm[points - j];
        const float c = splitCos[static_cast<std::size_t>(j)];
        const float s = splitSin[static_cast<std::size_t>(j)];

        const float dr = (xr - yr) * 0.5f;
        const float di = (yi + xi) * 0.5f;
        re[static_cast<std::size_t>(j)] = (yr + xr) * 0.5f - (s * dr + c * di);
        im[static_cast<std::size_t>(j)] = (c * dr - s * di) + (xi - yi) * 0.5f;
    }

    // The complex inverse carries the factor 1/halfSize, which with the
    // halving above makes the whole 1/fftSize.
    complexFft.transform(re.data(), im.data(), true);

    for (int32_t j = 0; j < points; ++j)
    {
        output[2 * j] = re[static_cast<std::size_t>(j)];
        output[2 * j + 1] = im[static_cast<std::size_t>(j)];
    }
}
