#pragma once

#include "RealFft.h"

#include <cstdint>
#include <vector>

// Spectral formant stage of one voice. Every hopSize input samples it windows
// the last frameSize samples, measures a magnitude envelope smoothed over 17
// bins and across frames, scales each bin by the envelope read at the position
// stretched by formantRatio over the envelope at the bin itself (the factor
// held within 0.5..2), transforms back and overlap-adds with the same window.
// Frame, hop and window are the same at every sample rate. Delay: 1023 samples.
//
// prepare/setRatio/reset run while no audio is processed; process runs on the
// audio thread and allocates nothing, takes no lock, calls no trigonometric
// function. Single precision throughout, except the double sum behind
// overlapNorm.
class FormantShifter
{
public:
    static constexpr int32_t frameSize = 1024;               // samples per analysis frame
    static constexpr int32_t hopSize = 128;                  // samples between frames
    static constexpr int32_t binCount = frameSize / 2 + 1;   // 513 bins, 0 to Nyquist
    static constexpr int32_t nyquistBin = binCount - 1;      // 512
    static constexpr int32_t envelopeHalfSpan = 8;           // box average over 2*8+1 bins
    static constexpr float minRatio = 0.5f;
    static constexpr float maxRatio = 2.0f;
    static constexpr float minGain = 0.5f;                   // per bin, per frame
    static constexpr float maxGain = 2.0f;
    static constexpr float envelopeFloor = 1e-6f;            // keeps the gain's divisor above 0

    // The sample rate is accepted and not used. Sizes and fills every array
    // (allocating only on the first call), computes the window and
    // overlapNorm, then resets. formantRatio keeps its value.
    void prepare(double sampleRate);

    // ratio: envelope stretch factor, clamped to 0.5..2.0; a NaN is ignored.
    void setRatio(float ratio);

    // Forgets the signal: rings, overlap-add sum and envelope history cleared,
    // positions and counters restarted.
    void reset();

    // One sample in, one out; every hopSize-th call runs a frame. Returns 0
    // and touches nothing before the first successful prepare().
    float process(float x);

    // One analysis / modification / synthesis step.
    void processFrame();

    // The two middle steps of processFrame(), on the current spectrum:
    // magnitudes -> smoothed envelope (box average across bins, mean with the
    // previous frame's envelope once there is one) ...
    void updateEnvelope();
    // ... and the per-bin gain from the envelope warped by formantRatio.
    void applyFormantGains();

    RealFft fft;                         // 1024 real samples <-> 513 bins
    std::vector<float> window;           // periodic Hann, analysis and synthesis
    std::vector<float> inputRing;        // last 1024 inputs; slot inputWrite is the oldest
    std::vector<float> accumulator;      // overlap-add sum; [0] is the next sample to finish
    std::vector<float> outputRing;       // finished samples waiting to be returned
    std::vector<float> frameBuffer;      // windowed input, then the resynthesised frame
    std::vector<float> spectrumRe;       // bins 0..512
    std::vector<float> spectrumIm;
    std::vector<float> envelope;         // smoothed magnitude envelope of the current frame
    std::vector<float> envelopeHistory;  // the envelope kept for the next frame
    std::vector<float> magnitude;        // |bin| of the current frame
    std::vector<float> prefixSum;        // 514 running sums: [k] = magnitude[0] + ... + magnitude[k-1]
    bool envelopeValid = false;          // envelopeHistory holds an earlier frame's envelope
    float formantRatio = 1.0f;           // 0.5..2.0 once set through setRatio
    float overlapNorm = 2.0f / 3.0f;     // synthesis gain; prepare makes it 1/3
    int32_t inputWrite = 0;              // 0..1023
    int32_t hopCounter = 0;              // inputs since the last frame, 0..127 between calls
    int32_t outputRead = 0;              // 0..1023
    int32_t outputWrite = 0;             // 0..1023
    int32_t outputAvailable = 0;         // finished samples not yet returned, 0..1024

private:
    bool isPrepared() const;
};
