#include "OnePoleLowpass.h"

#include "FilterDesign.h"

#include <cmath>

void OnePoleLowpass::setSampleRate(double newSampleRate)
{
    sampleRate = newSampleRate;
    updateCoefficients();
}

void OnePoleLowpass::setCutoff(float hz)
{
    cutoffHz = hz;
    updateCoefficients();
}

void OnePoleLowpass::reset()
{
    x1 = 0.0f;
    y1 = 0.0f;
}

void OnePoleLowpass::updateCoefficients()
{
    // Only the design is limited; cutoffHz keeps the value that was set.
    const float designHz = FilterDesign::designFrequencyHz(cutoffHz, sampleRate);

    // Single precision, product with pi (as a float) formed before the
    // division; the reciprocal is formed once and multiplied, not divided
    // twice, which the engine's bit-exact output depends on.
    const float t = std::tan((designHz * 3.1415927f) / static_cast<float>(sampleRate));
    const float k = 1.0f / (t + 1.0f);
    g = t * k;
    a = (1.0f - t) * k;
}

float OnePoleLowpass::process(float x)
{
    const float y = (x + x1) * g + a * y1;
    x1 = x;
    y1 = y;
    return y;
}
