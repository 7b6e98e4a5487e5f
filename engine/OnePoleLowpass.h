#pragma once

// First-order low-pass g (1 + z^-1) / (1 - a z^-1): unity gain at 0 Hz and a
// zero at half the sample rate. Bilinear design, prewarped through
// tan(pi * f / sampleRate). Used as a voice's tone filter and as the 6 Hz
// smoother of its held random delay modulation.
//
// Setters and reset() run only while no audio is processed; process() runs on
// the audio thread, one sample at a time in single precision.
class OnePoleLowpass
{
public:
    // Each setter stores its value and recomputes g and a at once; neither
    // touches x1 or y1.
    void setSampleRate(double newSampleRate);
    void setCutoff(float hz);

    // Clears the filter's memory (previous input and output).
    void reset();

    // Derives g and a from sampleRate and cutoffHz (tanf is called here only).
    void updateCoefficients();

    float process(float x);

    double sampleRate = 44100.0; // Hz
    float cutoffHz = 8000.0f;    // Hz (designed below half the rate, see FilterDesign.h)
    float a = 0.0f;              // feedback coefficient, added
    float g = 1.0f;              // input coefficient
    float x1 = 0.0f;             // previous input
    float y1 = 0.0f;             // previous output
};
