/*
 * Sizes both channels to pre-roll plus signal length, zero-filled, and writes the marker and sines
 * only into the signal part.
 */
#include "TestSignal.h"

#include <cmath>

void TestSignal::make(double sampleRate, int32_t prerollSamples, int32_t signalSamples,
                      std::vector<float>& left, std::vector<float>& right)
{
    const auto total = static_cast<size_t>(prerollSamples + signalSamples);
    left.assign(total, 0.0f);
    right.assign(total, 0.0f);

    const double twoPi = 6.283185307179586;
    for (int32_t i = 0; i < signalSamples; ++i)
    {
        const auto at = static_cast<size_t>(prerollSamples + i);
        if (i == 0)
        {
            left[at] = markerLevel;
            right[at] = markerLevel;
            continue;
        }
        // Time counts from the marker, so at 48 kHz the first left sine sample is 0.25
        // sin(2π·440/48000) ≈ 0.0144.
        const double t = i / sampleRate;
        left[at] = static_cast<float>(leftLevel * std::sin(twoPi * leftHz * t));
        right[at] = static_cast<float>(rightLevel * std::sin(twoPi * rightHz * t));
    }
}
