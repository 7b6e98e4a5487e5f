#pragma once

// Corner frequency actually used to design a first-order bilinear filter.
//
// A corner at or above half the sample rate would put the prewarping tangent
// tan(pi * f / sampleRate) at or past pi/2 and flip the filter into an
// unstable design; such a corner is designed at highestDesignFraction of the
// sample rate instead. Only the design is limited: callers keep the frequency
// that was set. The comparison is made in double and the replacement rounded
// to float once, which the engine's bit-exact output depends on.
namespace FilterDesign
{
    constexpr double highestDesignFraction = 0.49;

    inline float designFrequencyHz(float hz, double sampleRate)
    {
        if (static_cast<double>(hz) >= 0.5 * sampleRate)
            return static_cast<float>(highestDesignFraction * sampleRate);
        return hz;
    }
}
