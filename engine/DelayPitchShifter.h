#pragma once

#include <cstdint>
#include <vector>

// Two-tap delay-line pitch shifter for small, fixed intervals. Every input is
// written to a power-of-two ring; two read taps half a cycle apart sweep their
// delay linearly across a window of windowMs and jump back at the end of each
// sweep. A sin^2 crossfade of the sweep phase silences each tap while it
// jumps; the sine is Bhaskara I's rational approximation, so no
// transcendental function runs per sample.
//
// prepare() and the setters run only while no audio is processed; process()
// runs on the audio thread and allocates nothing.
class DelayPitchShifter
{
public:
    // Sizes and clears the ring for the rate (the only allocation), restarts
    // writeIndex and phase at 0 and recomputes the derived values; windowMs
    // and semitones keep their values. Storage that is already large enough
    // is reused. An allocation failure propagates to the caller.
    void prepare(double newSampleRate);

    void setWindowMs(float ms);

    // Stores the shift limited to [-maxSemitones, maxSemitones].
    void setSemitones(float newSemitones);

    // Derives ratio, windowSamples and phaseInc from semitones, windowMs and
    // sampleRate (powf is called here only).
    void updateParameters();

    // Stores x and returns one shifted sample. Returns 0 and changes nothing
    // while the ring is empty (never successfully prepared).
    float process(float x);

    double sampleRate = 48000.0;  // Hz
    std::vector<float> ring;      // the last n inputs, n = mask + 1 a power of two
    int32_t mask = 0;             // n - 1
    int32_t writeIndex = 0;       // slot of the next input, 0 to n - 1
    float semitones = 0.0f;       // -24 to 24 once set through setSemitones
    float ratio = 1.0f;           // reading speed over writing speed, 2^(semitones / 12)
    float windowMs = 5.0f;        // length of one sweep of a tap's delay, ms
    float windowSamples = 240.0f; // the same in samples
    float phase = 0.0f;           // position in the sweep cycle, [0, 1)
    float phaseInc = 0.0f;        // phase increase per sample

    // The ring holds four times this span (not the window), and at least
    // minRingLength samples, so an 8 ms window always fits.
    static constexpr double ringSpanMs = 12.0;
    static constexpr int32_t ringSpansHeld = 4;
    static constexpr int32_t minRingLength = 256;
    static constexpr float maxSemitones = 24.0f;
};
