#pragma once

#include "EnsembleVoice.h"
#include "VoiceSettings.h"

#include <array>
#include <cmath>
#include <cstdint>

// The effect's signal path: one mono sample in, a wet left and right sample
// and a wet gain out, through four EnsembleVoice chains that fade in, spread
// across the stereo field and deepen their delay modulation as the amount
// ("Taste" x 0.01, 0 to 1) rises. The amount follows each new target with a
// linear ramp of 30 ms.
//
// prepare() runs while no audio is processed and is the only place that
// allocates; setTargetAmount() and processSample() run on the audio thread,
// allocate nothing, lock nothing, throw nothing. The caller runs processing
// with denormals flushed to zero. Per-sample arithmetic is single precision
// in a fixed order; the output is reproducible to the bit.
class SoundEngine
{
public:
    static constexpr int32_t voiceCount = 4;

    // Sizes every buffer for sampleRate (Hz), sets up the voices from
    // voiceSettingsTable and resets the amount to 0 with no ramp running.
    // A rate that is not a finite number in (0, maxSampleRate] changes
    // nothing. Allocation failures propagate; the engine then stays silent
    // until a later preparation succeeds.
    void prepare(double newSampleRate);

    // amount: "Taste" x 0.01, once per block before the block's samples.
    // A value different from the current target starts a full-length ramp
    // from the amount reached so far. A value that is not finite is ignored:
    // the target and any running ramp stay as they are.
    void setTargetAmount(float amount);

    // One mono sample through the four voices. left and right are
    // accumulators: the voices' contributions are added to what they hold and
    // both sums are then normalised; callers pass zeros to get the wet sides.
    // Returns the wet gain, 0.9 x the amount used for this sample. An input
    // whose magnitude is not at most maxInputMagnitude (NaN and infinities
    // included) is processed as 0. Before a successful prepare() it returns
    // 0 and touches nothing.
    float processSample(float input, float& left, float& right);

    // Fade of a voice at an amount: smoothstep over the voice's amount
    // range (0 to 0.12 for voices 0 and 1, 0.5 to 0.92 for voices 2 and 3).
    static float voiceFade(int32_t voice, float amount)
    {
        const bool firstPair = voice < 2;
        const float start = firstPair ? firstPairFadeStart : secondPairFadeStart;
        const float end = firstPair ? firstPairFadeEnd : secondPairFadeEnd;

        // The span is the float difference of the float edges (0.42000002 for
        // the second pair), so the fade reaches exactly 1 at the upper edge.
        float u = (amount - start) / (end - start);
        if (u > 1.0f)
            u = 1.0f;
        else if (u < 0.0f)
            u = 0.0f;
        return (3.0f - 2.0f * u) * (u * u);
    }

    // Constant-power pan gains for a voice whose table pan is pan: the
    // position is amount x pan, so every voice sits centred at amount 0.
    static void panGains(float amount, float pan, float& gainLeft, float& gainRight)
    {
        // The ramp's float steps can carry the amount a little past 1; the
        // position is held to the field so that neither root is of a negative.
        float position = amount * pan; // -1 (left) to +1 (right)
        if (position > 1.0f)
            position = 1.0f;
        else if (position < -1.0f)
            position = -1.0f;
        gainLeft = std::sqrt((1.0f - position) * 0.5f);
        gainRight = std::sqrt((position + 1.0f) * 0.5f);
    }

    static constexpr double delayLineMs = 40.0;
    static constexpr int32_t delayLineExtraSamples = 4;
    static constexpr double rampSeconds = 0.03;
    static constexpr float formantLatencySamples = 1024.0f; // the formant frame, taken off the delay
    static constexpr float minDepthMs = 0.2f;               // modulation depth at amount 0
    static constexpr float depthPerAmountMs = 0.6f;         // added at amount 1
    static constexpr float wetGainPerAmount = 0.9f;
    static constexpr float firstPairFadeStart = 0.0f;       // voices 0 and 1
    static constexpr float firstPairFadeEnd = 0.12f;
    static constexpr float secondPairFadeStart = 0.5f;      // voices 2 and 3
    static constexpr float secondPairFadeEnd = 0.92f;
    // Far above any audio rate, and low enough that every count derived from
    // the rate (delay line, ramp, hold of up to 109 ms) fits a 32-bit integer.
    static constexpr double maxSampleRate = 1.0e9;
    // 2^20: no input up to this size can overflow any stage (the formant
    // stage's power sums are the first to go, at around 1e19).
    static constexpr float maxInputMagnitude = 1048576.0f;

    std::array<EnsembleVoice, voiceCount> voices; // voice i uses voiceSettingsTable[i]
    std::array<float, voiceCount> baseDelaySamples {}; // centre of each voice's modulated delay, samples
    float currentAmount = 0.0f;   // smoothed amount used by the current sample
    float targetAmount = 0.0f;    // where the ramp heads
    float amountStep = 0.0f;      // per-sample increment of the running ramp
    int32_t rampLength = 1;       // samples per ramp, at least 1
    int32_t rampRemaining = 0;    // samples left in the running ramp, 0 when idle
    double sampleRate = 44100.0;  // Hz, as given to the last preparation
    float samplesPerMs = 44.1f;   // at that rate
    bool prepared = false;        // the last preparation completed; processing runs only then
};
