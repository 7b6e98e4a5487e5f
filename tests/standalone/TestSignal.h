#pragma once

#include <cstdint>
#include <vector>

// The stereo signal the probe plays into the standalone: silence for the
// pre-roll, then a one-sample marker of 0.5 on both channels and, from the
// next sample on, a different sine per channel (440 Hz at 0.25 left, 660 Hz
// at 0.2 right). The marker is the first non-zero sample, so the returned
// audio can be aligned by it whatever the round-trip latency.
class TestSignal
{
public:
    static void make(double sampleRate, int32_t prerollSamples, int32_t signalSamples,
                     std::vector<float>& left, std::vector<float>& right);

    static constexpr float markerLevel = 0.5f;
    static constexpr double leftHz = 440.0, leftLevel = 0.25;
    static constexpr double rightHz = 660.0, rightLevel = 0.2;
};
