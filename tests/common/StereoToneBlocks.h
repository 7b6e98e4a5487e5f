#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// What a host test plays through the plug-in: separate stereo input and output
// buffers of one block, as most hosts give them, the input a 440 Hz tone on
// the left and a 660 Hz tone on the right (amplitude 0.5). numBlocks blocks
// are well past the 30 ms fade-in of the voices and their delays.
class StereoToneBlocks
{
public:
    static constexpr int numBlocks = 16;

    StereoToneBlocks (double sampleRateHz, std::int32_t samplesPerBlock)
        : sampleRate (sampleRateHz), blockSize (samplesPerBlock)
    {
        for (auto& channel : in) channel.assign (static_cast<std::size_t> (blockSize), 0.0f);
        for (auto& channel : out) channel.assign (static_cast<std::size_t> (blockSize), 0.0f);
        inPointers = { in[0].data(), in[1].data() };
        outPointers = { out[0].data(), out[1].data() };
    }

    // Writes the tones' samples of this block (counted from 0) into the input.
    void fillInput (int block)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const double t = static_cast<double> (block * blockSize + i) / sampleRate;
            in[0][static_cast<size_t> (i)] = static_cast<float> (0.5 * std::sin (2.0 * M_PI * 440.0 * t));
            in[1][static_cast<size_t> (i)] = static_cast<float> (0.5 * std::sin (2.0 * M_PI * 660.0 * t));
        }
    }

    // Fails at the first output sample that is not finite; in the last block,
    // counts the samples that differ from the input. Call through
    // ASSERT_NO_FATAL_FAILURE.
    void checkOutput (int block)
    {
        for (size_t ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const float y = out[ch][static_cast<size_t> (i)];
                ASSERT_TRUE (std::isfinite (y)) << "block " << block << " channel " << ch << " sample " << i;

                if (block == numBlocks - 1 && y != in[ch][static_cast<size_t> (i)])
                    ++samplesDifferingInLastBlock;
            }
    }

    const double sampleRate;       // Hz
    const std::int32_t blockSize;  // samples
    std::array<std::vector<float>, 2> in, out;
    std::array<float*, 2> inPointers {}, outPointers {};
    int samplesDifferingInLastBlock = 0;
};
