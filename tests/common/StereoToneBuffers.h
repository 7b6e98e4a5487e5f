#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// What a test host or a fuzzer plays through the plug-in: separate stereo
// input and output buffers of one block, as most hosts give them, the input a
// 440 Hz tone on the left and a 660 Hz tone on the right (amplitude 0.5).
// Needs no test framework. Holds pointers into its own buffers, so it is
// neither copied nor moved.
class StereoToneBuffers
{
public:
    StereoToneBuffers (double sampleRateHz, std::int32_t samplesPerBlock)
        : sampleRate (sampleRateHz), blockSize (samplesPerBlock)
    {
        for (auto& channel : in) channel.assign (static_cast<std::size_t> (blockSize), 0.0f);
        for (auto& channel : out) channel.assign (static_cast<std::size_t> (blockSize), 0.0f);
        inPointers = { in[0].data(), in[1].data() };
        outPointers = { out[0].data(), out[1].data() };
    }

    StereoToneBuffers (const StereoToneBuffers&) = delete;
    StereoToneBuffers& operator= (const StereoToneBuffers&) = delete;

    // Writes the tones' samples of this block (counted from 0) into the input.
    void fillInput (int block)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const double t = static_cast<double> (block * blockSize + i) / sampleRate;
            in[0][static_cast<std::size_t> (i)] = static_cast<float> (0.5 * std::sin (2.0 * M_PI * 440.0 * t));
            in[1][static_cast<std::size_t> (i)] = static_cast<float> (0.5 * std::sin (2.0 * M_PI * 660.0 * t));
        }
    }

    static bool allFinite (const float* samples, int count)
    {
        for (int i = 0; i < count; ++i)
            if (! std::isfinite (samples[i]))
                return false;

        return true;
    }

    bool outputIsFinite() const
    {
        return allFinite (out[0].data(), blockSize) && allFinite (out[1].data(), blockSize);
    }

    const double sampleRate;       // Hz
    const std::int32_t blockSize;  // samples
    std::array<std::vector<float>, 2> in, out;
    std::array<float*, 2> inPointers {}, outPointers {};
};
