#pragma once

#include <array>
#include <cmath>
#include <cstddef>

// The block a fuzzer plays through the effect after each restore: separate
// stereo input and output buffers as hosts give them, the input a 440 Hz tone
// on the left and a 660 Hz tone on the right (amplitude 0.5). A NaN or
// infinite "Taste" shows in the first output sample, so one short block is
// enough and keeps the fuzzers fast.
struct StereoTestBlock
{
    static constexpr double sampleRate = 48000.0; // Hz
    static constexpr int numSamples = 64;

    StereoTestBlock()
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const double t = i / sampleRate;
            in[0][static_cast<std::size_t> (i)] = static_cast<float> (0.5 * std::sin (2.0 * M_PI * 440.0 * t));
            in[1][static_cast<std::size_t> (i)] = static_cast<float> (0.5 * std::sin (2.0 * M_PI * 660.0 * t));
        }
    }

    StereoTestBlock (const StereoTestBlock&) = delete;
    StereoTestBlock& operator= (const StereoTestBlock&) = delete;

    static bool allFinite (const float* samples, int count)
    {
        for (int i = 0; i < count; ++i)
            if (! std::isfinite (samples[i]))
                return false;

        return true;
    }

    bool outputIsFinite() const
    {
        return allFinite (out[0].data(), numSamples) && allFinite (out[1].data(), numSamples);
    }

    std::array<std::array<float, numSamples>, 2> in {}, out {};
    std::array<float*, 2> inPointers { in[0].data(), in[1].data() };
    std::array<float*, 2> outPointers { out[0].data(), out[1].data() };
};
