#include "RadixTwoFft.h"

#include <cmath>
#include <cstddef>
#include <utility>

void RadixTwoFft::prepare(int32_t pointCount)
{
    int32_t bits = 0;
    if (pointCount > 1)
    {
        bits = 1;
        while ((int64_t{1} << bits) < pointCount)
            ++bits;
    }

    // Left empty while the tables are rebuilt, so that a failed allocation
    // leaves an instance that transforms nothing rather than one whose sizes
    // disagree with its tables.
    n = 0;
    log2n = 0;

    const int32_t count = pointCount > 0 ? pointCount : 0;
    bitReverse.assign(static_cast<std::size_t>(count), 0);
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t reversed = 0;
        for (int32_t j = 0; j < bits; ++j)
            reversed += ((i >> j) & 1) << (bits - 1 - j);
        bitReverse[static_cast<std::size_t>(i)] = reversed;
    }

    // Factors in double, rounded once to float: the same table on every machine.
    const int32_t halfCount = count / 2;
    cosTable.assign(static_cast<std::size_t>(halfCount), 0.0f);
    sinTable.assign(static_cast<std::size_t>(halfCount), 0.0f);
    for (int32_t j = 0; j < halfCount; ++j)
    {
        const double angle = (static_cast<double>(j) * -6.283185307179586) / static_cast<double>(count);
        cosTable[static_cast<std::size_t>(j)] = static_cast<float>(std::cos(angle));
        sinTable[static_cast<std::size_t>(j)] = static_cast<float>(std::sin(angle));
    }

    n = count;
    log2n = bits;
}

void RadixTwoFft::transform(float* re, float* im, bool inverse)
{
    for (int32_t i = 0; i < n; ++i)
    {
        const int32_t r = bitReverse[static_cast<std::size_t>(i)];
        if (i < r)
        {
            std::swap(re[i], re[r]);
            std::swap(im[i], im[r]);
        }
    }

    // The operand order below (product first, then the sum) is part of the
    // engine's bit-exact output; keep it.
    for (int32_t length = 2; length <= n; length *= 2)
    {
        const int32_t half = length / 2;
        const int32_t stride = n / length;
        for (int32_t start = 0; start < n; start += length)
        {
            for (int32_t i = 0; i < half; ++i)
            {
                const int32_t top = start + i;
                const int32_t bottom = top + half;
                const std::size_t factor = static_cast<std::size_t>(i * stride);
                const float c = cosTable[factor];
                const float w = inverse ? -sinTable[factor] : sinTable[factor];
                const float vr = c * re[bottom] - w * im[bottom];
                const float vi = w * re[bottom] + c * im[bottom];
                re[bottom] = re[top] - vr;
                im[bottom] = im[top] - vi;
                re[top] = vr + re[top];
                im[top] = vi + im[top];
            }
        }
    }

    if (inverse)
    {
        const float scale = 1.0f / static_cast<float>(n);
        for (int32_t i = 0; i < n; ++i)
        {
            re[i] *= scale;
            im[i] *= scale;
        }
    }
}
