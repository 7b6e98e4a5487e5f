#pragma once

#include "DelayPitchShifter.h"
#include "FormantShifter.h"
#include "HighShelfFilter.h"
#include "OnePoleLowpass.h"
#include "VoiceSettings.h"

#include <cstdint>
#include <vector>

// One voice of the ensemble: a delay line read at a slowly wandering delay
// (a held random value, smoothed at 6 Hz), then a small pitch shift, a
// formant shift, a high shelf and a tone low-pass. SoundEngine owns four of
// them, prepares them together and adds their outputs with fade and pan.
//
// Construction allocates nothing; prepare() is the only allocation and runs
// while no audio is processed; process() runs on the audio thread. The
// implicit destructor frees the formant shifter's storage, then the pitch
// shifter's ring, then the delay line (reverse declaration order).
class EnsembleVoice
{
public:
    // Sets the voice up for sampleRate (Hz) with a delay line of delayLength
    // samples (at least 4) and the voice's row of voiceSettingsTable.
    // Everything is rebuilt and cleared except the shelf's memory, which
    // carries over when it is finite. Allocation failures propagate; nothing
    // is rolled back.
    void prepare(double newSampleRate, int32_t delayLength, const VoiceSettings& settings);

    // One input sample through the chain. modulationDepthSamples scales the
    // smoothed random value (in [-1, 1]); centreDelaySamples is the delay it
    // wanders around. Returns the tone filter's output, before fade and pan.
    float process(float x, float modulationDepthSamples, float centreDelaySamples);

    // Counts the hold down and, when it runs out, draws the next random value.
    void advanceNoise();

    // Reads the delay line delaySamples behind the next write position, with
    // Catmull-Rom interpolation. The delay is held to [1, n - 3] (a NaN reads
    // as 1), so 1 returns the sample written last.
    float readDelay(float delaySamples) const;

    // One step of the 32-bit xorshift generator (shifts 13, 17, 5).
    static uint32_t nextRandomState(uint32_t state)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

    // The state read as a signed 32-bit integer, rounded to float, times
    // 2^-31: in [-1, 1], and exactly 1 for states near the top of the range.
    static float noiseFromState(uint32_t state)
    {
        constexpr float twoToMinus31 = 1.0f / 2147483648.0f; // exact
        return static_cast<float>(static_cast<int32_t>(state)) * twoToMinus31;
    }

    static constexpr float pitchWindowMs = 8.0f;
    static constexpr float semitonesPerCent = 0.01f;
    static constexpr float shelfFrequencyHz = 5000.0f;
    static constexpr float noiseSmootherCutoffHz = 6.0f;

    double sampleRate = 44100.0;       // Hz, as given to the last preparation
    std::vector<float> delayBuffer;    // the delay line, n samples once prepared
    int32_t delayWrite = 0;            // slot of the next input, 0 to n - 1
    DelayPitchShifter pitchShifter;
    FormantShifter formantShifter;
    HighShelfFilter shelf;
    OnePoleLowpass tone;
    OnePoleLowpass noiseSmoother;      // smooths noiseValue at 6 Hz
    uint32_t rngState = 1;             // generator state, never 0
    int32_t holdSamples = 1024;        // samples for which one random value is held
    int32_t holdCountdown = 0;         // samples left until the next draw
    float noiseValue = 0.0f;           // the held random value, [-1, 1]

private:
    // Brings an index in [-n, 2n) into [0, n); the delay read only produces
    // indices from -n + 2 to n.
    static int32_t wrapIndex(int32_t index, int32_t length)
    {
        if (index < 0)
            return index + length;
        if (index >= length)
            return index - length;
        return index;
    }
};
