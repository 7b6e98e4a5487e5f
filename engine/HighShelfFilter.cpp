#include "HighShelfFilter.h"

#include "FilterDesign.h"

#include <cmath>

void HighShelfFilter::setSampleRate(double newSampleRate)
{
    sampleRate = newSampleRate;
    updateCoefficients();
}

void HighShelfFilter::setFrequency(float hz)
{
    freqHz = hz;
    updateCoefficients();
}

void HighShelfFilter::setGainDb(float db)
{
    gainDb = db;
    updateCoefficients();
}

void HighShelfFilter::updateCoefficients()
{
    // Only the design is limited; freqHz keeps the value that was set.
    const float designHz = FilterDesign::designFrequencyHz(freqHz, sampleRate);

    // Single precision throughout and in this exact order: the engine's
    // output is pinned to the bit. 6.2831855f is 2*pi as a float.
    const float t = std::tan(((designHz * 6.2831855f) / static_cast<float>(sampleRate)) * 0.5f);
    const float gain = std::pow(10.0f, gainDb / 20.0f); // linear gain at half the rate

    if (gainDb >= 0.0f)
    {
        // Boost (and neutral): pole at the corner.
        b0 = (gain + t) / (t + 1.0f);
        b1 = (t - gain) / (t + 1.0f);
        a1 = (t - 1.0f) / (t + 1.0f);
    }
    else
    {
        // Cut: zero at the corner, the exact inverse of the boost of the same size.
        const float d = gain * t + 1.0f;
        b0 = ((t + 1.0f) / d) * gain;
        b1 = ((t - 1.0f) / d) * gain;
        a1 = (gain * t - 1.0f) / d;
    }
}

float HighShelfFilter::process(float x)
{
    const float y = (b0 * x + b1 * x1) - a1 * y1;
    x1 = x;
    y1 = y;
    return y;
}

void HighShelfFilter::clearMemoryIfNotFinite()
{
    if (! (std::isfinite(x1) && std::isfinite(y1)))
    {
        x1 = 0.0f;
        y1 = 0.0f;
    }
}
