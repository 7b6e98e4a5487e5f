#pragma once

// First-order high shelf: unity gain at 0 Hz, gainDb at half the sample rate,
// with the transition around freqHz. Bilinear design, frequency prewarped
// through tan(pi * f / sampleRate).
//
// The setters run only while no audio is processed (preparation); process()
// runs on the audio thread, one sample at a time in single precision.
// There is deliberately no reset: the previous input and output survive a
// new set-up, so a re-prepared engine continues smoothly through the shelf
// (unless they are not finite, see clearMemoryIfNotFinite).
class HighShelfFilter
{
public:
    // Each setter stores its value and recomputes the coefficients at once.
    // None of them touches x1 or y1.
    void setSampleRate(double newSampleRate);
    void setFrequency(float hz);
    void setGainDb(float db);

    // Derives b0, b1 and a1 from sampleRate, freqHz and gainDb (tanf and powf
    // are called here only, never per sample).
    void updateCoefficients();

    // One sample through (b0 + b1 z^-1) / (1 + a1 z^-1).
    float process(float x);

    // The one exception to keeping the memory: when x1 or y1 is not finite,
    // the filter would never produce a number again, so both go to 0.
    void clearMemoryIfNotFinite();

    double sampleRate = 44100.0; // Hz
    float freqHz = 5000.0f;      // corner frequency, Hz (designed below half the rate, see FilterDesign.h)
    float gainDb = 0.0f;         // gain at half the sample rate, dB: > 0 boosts, < 0 cuts
    float b0 = 1.0f;             // current input
    float b1 = 0.0f;             // previous input
    float a1 = 0.0f;             // previous output, subtracted
    float x1 = 0.0f;             // previous input
    float y1 = 0.0f;             // previous output
};
