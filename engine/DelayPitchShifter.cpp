#include "DelayPitchShifter.h"

#include <cmath>

namespace
{
// Samples of ringSpanMs at the given rate, truncated toward zero. A rate that
// is not a positive finite number counts as 0 (the smallest ring), and one so
// large that the ring length would not fit a 32-bit index is held at the
// largest that does, so the conversion to an integer stays defined; every
// real audio rate passes unchanged.
int32_t spanSamples(double sampleRate)
{
    constexpr double largestSpan = 1 << 28; // times 4 and rounded up to a power of two, still an int32_t
    const double span = sampleRate * DelayPitchShifter::ringSpanMs / 1000.0;
    if (! (span > 0.0) || std::isinf(span))
        return 0;
    if (span > largestSpan)
        return static_cast<int32_t>(largestSpan);
    return static_cast<int32_t>(span);
}
} // namespace

void DelayPitchShifter::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;

    int32_t length = ringSpansHeld * spanSamples(newSampleRate);
    if (length < minRingLength)
        length = minRingLength;

    // Round up to a power of two by smearing the highest set bit of length - 1.
    int32_t bits = length - 1;
    bits |= bits >> 1;
    bits |= bits >> 2;
    bits |= bits >> 4;
    bits |= bits >> 8;
    bits |= bits >> 16;

    // assign reuses the existing capacity when it suffices. If it throws, the
    // old ring and mask are left as they were and still agree with each other.
    ring.assign(static_cast<size_t>(bits) + 1, 0.0f);
    mask = bits;
    writeIndex = 0;
    phase = 0.0f;
    updateParameters();
}

void DelayPitchShifter::setWindowMs(float ms)
{
    windowMs = ms;
    updateParameters();
}

void DelayPitchShifter::setSemitones(float newSemitones)
{
    if (newSemitones > maxSemitones)
        newSemitones = maxSemitones;
    else if (newSemitones < -maxSemitones)
        newSemitones = -maxSemitones;
    semitones = newSemitones;
    updateParameters();
}

void DelayPitchShifter::updateParameters()
{
    ratio = std::pow(2.0f, semitones / 12.0f); // exactly 1 for 0 semitones
    // Window length in double from the widened milliseconds, then rounded
    // once to float (352.8 at 44100 Hz and 384 at 48000 Hz for 8 ms).
    windowSamples = static_cast<float>(static_cast<double>(windowMs) * sampleRate / 1000.0);
    const float distance = std::fabs(1.0f - ratio); // delay change per sample, samples
    phaseInc = distance > 0.0f ? distance / windowSamples : 0.0f;
}

float DelayPitchShifter::process(float x)
{
    if (ring.empty())
        return 0.0f;

    ring[static_cast<size_t>(writeIndex)] = x;

    if (ratio == 1.0f)
    {
        // No shift: pass through undelayed, but keep the ring filled so a
        // later shift reads real history.
        writeIndex = (writeIndex + 1) & mask;
        return x;
    }

    const float p = phase;        // tap A
    float q = p + 0.5f;           // tap B, half a cycle behind
    if (q >= 1.0f)
        q = q - 1.0f;

    // Crossfade weight w = sin^2(pi p) from Bhaskara I's approximation of the
    // sine. 49.348022f is the float nearest to 5 pi^2, which differs from the
    // float product 5 * 3.1415927f * 3.1415927f; the output depends on it.
    const float u = p * 3.1415927f;
    const float bhaskara = (3.1415927f - u) * u;
    const float s = 16.0f * bhaskara / (49.348022f - 4.0f * bhaskara);
    const float w = s * s;

    // Delays in samples: lengthening for a shift down, shortening for a shift up.
    const float window = windowSamples;
    float delayA;
    float delayB;
    if (ratio < 1.0f)
    {
        delayA = window * p;
        delayB = window * q;
    }
    else
    {
        delayA = window * (1.0f - p);
        delayB = window * (1.0f - q);
    }

    // writeIndex still designates x's slot, so a delay of 0 reads x itself.
    // Read positions before the ring's start wrap to its end through the mask
    // (the same as a sign-correct modulo for a power-of-two length).
    const auto readTap = [this](float delay) {
        const float position = static_cast<float>(writeIndex) - delay;
        const int32_t k = static_cast<int32_t>(std::floor(position));
        const float frac = position - static_cast<float>(k);
        return (1.0f - frac) * ring[static_cast<size_t>(k & mask)]
               + frac * ring[static_cast<size_t>((k + 1) & mask)];
    };
    const float tapA = readTap(delayA);
    const float tapB = readTap(delayB);

    writeIndex = (writeIndex + 1) & mask;

    float nextPhase = p + phaseInc;
    if (nextPhase >= 1.0f)
        nextPhase = nextPhase - 1.0f;
    phase = nextPhase;

    return tapB * (1.0f - w) + tapA * w;
}
