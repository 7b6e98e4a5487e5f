#pragma once

// The block a fuzzer plays through the effect after each restore: one block
// of the test tones (StereoToneBuffers, counted from 0). A NaN or infinite
// "Taste" shows in the first output sample, so one short block is enough and
// keeps the fuzzers fast.
namespace FuzzBlock
{
constexpr double sampleRate = 48000.0; // Hz
constexpr int numSamples = 64;
} // namespace FuzzBlock
