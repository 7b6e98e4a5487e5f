#pragma once

#include "StereoToneBuffers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

// What a host test plays through the plug-in: numBlocks blocks of the tones,
// well past the 30 ms fade-in of the voices and their delays, each checked
// with GoogleTest as it comes out.
class StereoToneBlocks : public StereoToneBuffers
{
public:
    static constexpr int numBlocks = 16;

    using StereoToneBuffers::StereoToneBuffers;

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

    int samplesDifferingInLastBlock = 0;
};
