#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

// Uniform white noise in -1..1, the same sequence for the same seed on every run.
inline std::vector<float> noise(std::size_t count, uint32_t seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> samples(count);
    for (float& s : samples)
        s = uniform(generator);
    return samples;
}

// Feeds count samples of noise(count, seed), with a full-scale impulse every
// 5000 samples, through a first-order filter; fails at once if its previous
// output y1 stops being finite. peak receives the largest |output|.
// Call through ASSERT_NO_FATAL_FAILURE.
template <typename Filter>
void feedNoiseWithImpulses(Filter& filter, std::size_t count, uint32_t seed, float& peak)
{
    const std::vector<float> input = noise(count, seed);
    peak = 0.0f;
    for (std::size_t i = 0; i < input.size(); ++i)
    {
        const float x = i % 5000 == 0 ? 1.0f : input[i];
        peak = std::fmax(peak, std::fabs(filter.process(x)));
        ASSERT_TRUE(std::isfinite(filter.y1)) << "sample " << i;
    }
}
