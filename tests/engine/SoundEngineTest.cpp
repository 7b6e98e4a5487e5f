#include "ScopedFlushDenormals.h"
#include "SoundEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <vector>

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// A deterministic input built from integer arithmetic only (a sawtooth plus
// LCG noise), so it is the same on every machine and library.
class TestSignal
{
public:
    float next()
    {
        state = state * 1664525u + 1013904223u;
        const float noise = static_cast<float>(static_cast<int32_t>(state)) * (1.0f / 2147483648.0f);
        const float saw = static_cast<float>(t % 101) * (1.0f / 101.0f) - 0.5f;
        ++t;
        return saw + noise * 0.125f;
    }

private:
    uint32_t state = 12345u;
    int32_t t = 0;
};

struct StereoFrame
{
    float left;
    float right;
    float gain;
};

// Runs the engine the way the processor does: accumulators cleared before each call.
StereoFrame processOne(SoundEngine& engine, float input)
{
    StereoFrame frame { 0.0f, 0.0f, 0.0f };
    frame.gain = engine.processSample(input, frame.left, frame.right);
    return frame;
}

void processSilence(SoundEngine& engine, int32_t samples)
{
    for (int32_t i = 0; i < samples; ++i)
        processOne(engine, 0.0f);
}

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every piece of heap storage an engine holds, in a fixed order.
std::vector<const void*> storageOf(const SoundEngine& engine)
{
    std::vector<const void*> pointers;
    for (const EnsembleVoice& voice : engine.voices)
    {
        const FormantShifter& formant = voice.formantShifter;
        const RealFft& fft = formant.fft;
        for (const std::vector<float>* array :
             { &voice.delayBuffer, &voice.pitchShifter.ring, &formant.window, &formant.inputRing,
               &formant.accumulator, &formant.outputRing, &formant.frameBuffer, &formant.spectrumRe,
               &formant.spectrumIm, &formant.envelope, &formant.envelopeHistory, &formant.magnitude,
               &formant.prefixSum, &fft.re, &fft.im, &fft.splitCos, &fft.splitSin,
               &fft.complexFft.cosTable, &fft.complexFft.sinTable })
            pointers.push_back(array->data());
        pointers.push_back(fft.complexFft.bitReverse.data());
    }
    return pointers;
}

// Processing tests run under the processor's denormal mode.
class SoundEngineTest : public ::testing::Test
{
protected:
    ScopedFlushDenormals denormalGuard;
};
} // namespace

// --- Preparation ------------------------------------------------------------

struct PreparationCase
{
    double sampleRate;
    size_t delayLength;
    int32_t rampLength;
    float baseDelays[4]; // to one decimal
    int32_t holdSamples[4];
};

class SoundEnginePreparation : public ::testing::TestWithParam<PreparationCase>
{
};

TEST_P(SoundEnginePreparation, SizesDelaysAndHoldsFollowTheSampleRate)
{
    const PreparationCase& expected = GetParam();
    SoundEngine engine;
    engine.prepare(expected.sampleRate);

    EXPECT_TRUE(engine.prepared);
    EXPECT_EQ(engine.sampleRate, expected.sampleRate);
    EXPECT_EQ(engine.rampLength, expected.rampLength);
    EXPECT_EQ(engine.rampRemaining, 0);
    EXPECT_EQ(engine.currentAmount, 0.0f);
    EXPECT_EQ(engine.targetAmount, 0.0f);
    EXPECT_EQ(engine.amountStep, 0.0f);
    EXPECT_FLOAT_EQ(engine.samplesPerMs, static_cast<float>(expected.sampleRate / 1000.0));

    const float detuneSemitones[4] = { -0.08f, 0.06f, -0.12f, 0.10f };
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const EnsembleVoice& voice = engine.voices[i];
        EXPECT_NEAR(engine.baseDelaySamples[i], expected.baseDelays[i], 0.05f);
        EXPECT_GE(engine.baseDelaySamples[i], 1.0f);
        EXPECT_EQ(voice.sampleRate, expected.sampleRate);
        ASSERT_EQ(voice.delayBuffer.size(), expected.delayLength);
        EXPECT_EQ(voice.delayWrite, 0);
        EXPECT_EQ(voice.holdSamples, expected.holdSamples[i]);
        EXPECT_EQ(voice.holdCountdown, 0);
        EXPECT_FLOAT_EQ(voice.pitchShifter.semitones, detuneSemitones[i]);
        for (float sample : voice.delayBuffer)
            ASSERT_EQ(sample, 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    CommonRates, SoundEnginePreparation,
    ::testing::Values(PreparationCase { 22050.0, 886, 661, { 1.0f, 1.0f, 1.0f, 1.0f }, { 1830, 2403, 1565, 2138 } },
                      PreparationCase { 44100.0, 1768, 1323, { 34.4f, 254.9f, 475.4f, 695.9f }, { 3660, 4806, 3131, 4277 } },
                      PreparationCase { 48000.0, 1924, 1440, { 128.0f, 368.0f, 608.0f, 848.0f }, { 3984, 5232, 3408, 4656 } },
                      PreparationCase { 96000.0, 3844, 2880, { 1280.0f, 1760.0f, 2240.0f, 2720.0f }, { 7968, 10464, 6816, 9312 } }));

// --- Amount ramp ------------------------------------------------------------

TEST_F(SoundEngineTest, RampReachesTheTargetExactlyAfterThirtyMilliseconds)
{
    SoundEngine engine;
    engine.prepare(44100.0);
    engine.setTargetAmount(1.0f);
    EXPECT_EQ(engine.rampRemaining, 1323);
    EXPECT_EQ(engine.amountStep, 1.0f / 1323.0f);

    float previous = 0.0f;
    for (int32_t sample = 1; sample <= 1322; ++sample)
    {
        const StereoFrame frame = processOne(engine, 0.0f);
        ASSERT_LT(engine.currentAmount, 1.0f) << "sample " << sample;
        ASSERT_GT(engine.currentAmount, previous) << "sample " << sample;
        ASSERT_EQ(frame.gain, engine.currentAmount * 0.9f);
        previous = engine.currentAmount;
    }

    const StereoFrame last = processOne(engine, 0.0f);
    EXPECT_EQ(engine.currentAmount, 1.0f);
    EXPECT_EQ(engine.rampRemaining, 0);
    EXPECT_EQ(last.gain, 0.9f);

    processOne(engine, 0.0f);
    EXPECT_EQ(engine.currentAmount, 1.0f);
}

TEST_F(SoundEngineTest, NewTargetDuringARampRestartsItAtFullLengthFromTheAmountReached)
{
    SoundEngine engine;
    engine.prepare(44100.0);
    engine.setTargetAmount(1.0f);
    processSilence(engine, 500);
    const float reached = engine.currentAmount;
    ASSERT_GT(reached, 0.3f);

    engine.setTargetAmount(0.25f);
    EXPECT_EQ(engine.rampRemaining, 1323);
    EXPECT_EQ(engine.amountStep, (0.25f - reached) / 1323.0f);

    processSilence(engine, 1322);
    EXPECT_NE(engine.currentAmount, 0.25f);
    processSilence(engine, 1);
    EXPECT_EQ(engine.currentAmount, 0.25f);
    EXPECT_EQ(engine.rampRemaining, 0);
}

TEST_F(SoundEngineTest, SameTargetLeavesARunningRampAlone)
{
    SoundEngine engine;
    engine.prepare(44100.0);
    engine.setTargetAmount(1.0f);
    processSilence(engine, 500);
    const float step = engine.amountStep;

    engine.setTargetAmount(1.0f);
    EXPECT_EQ(engine.rampRemaining, 1323 - 500);
    EXPECT_EQ(engine.amountStep, step);

    processSilence(engine, 823);
    EXPECT_EQ(engine.currentAmount, 1.0f);
}

TEST_F(SoundEngineTest, ZeroTargetRightAfterPreparationStartsNoRamp)
{
    SoundEngine engine;
    engine.prepare(48000.0);
    engine.setTargetAmount(1.0f);
    processSilence(engine, 100);

    engine.prepare(48000.0); // amount back to 0, the running ramp dropped
    EXPECT_EQ(engine.currentAmount, 0.0f);
    EXPECT_EQ(engine.rampRemaining, 0);

    engine.setTargetAmount(0.0f);
    EXPECT_EQ(engine.rampRemaining, 0);
    EXPECT_EQ(processOne(engine, 0.0f).gain, 0.0f);
}

// A target that is not a finite number is dropped: the target and any ramp
// in progress carry on as if the call had not happened, so the output keeps
// every bit it would have had.
class SoundEngineNonFiniteTarget : public ::testing::TestWithParam<float>
{
protected:
    ScopedFlushDenormals denormalGuard;
};

TEST_P(SoundEngineNonFiniteTarget, IsIgnoredWhetherARampRunsOrNot)
{
    SoundEngine engine;
    engine.prepare(44100.0);
    engine.setTargetAmount(0.5f);
    TestSignal signal;
    for (int32_t i = 0; i < 1500; ++i)
        processOne(engine, signal.next());
    ASSERT_EQ(engine.rampRemaining, 0);
    engine.setTargetAmount(0.9f);
    for (int32_t i = 0; i < 300; ++i)
        processOne(engine, signal.next());
    SoundEngine reference = engine;

    // Mid-ramp, then again once the ramp has landed and the engine is idle.
    for (const bool rampRunning : { true, false })
    {
        SCOPED_TRACE(rampRunning ? "ramp running" : "idle");
        ASSERT_EQ(engine.rampRemaining > 0, rampRunning);
        const float target = engine.targetAmount;
        const float step = engine.amountStep;
        const int32_t remaining = engine.rampRemaining;

        engine.setTargetAmount(GetParam());
        EXPECT_EQ(engine.targetAmount, target);
        EXPECT_EQ(engine.amountStep, step);
        EXPECT_EQ(engine.rampRemaining, remaining);

        for (int32_t i = 0; i < 1100; ++i)
        {
            const float input = signal.next();
            const StereoFrame a = processOne(engine, input);
            const StereoFrame b = processOne(reference, input);
            ASSERT_TRUE(sameBits(a.left, b.left) && sameBits(a.right, b.right) && sameBits(a.gain, b.gain))
                << "sample " << i;
        }
    }
    EXPECT_EQ(engine.currentAmount, 0.9f);
}

INSTANTIATE_TEST_SUITE_P(Values, SoundEngineNonFiniteTarget,
                         ::testing::Values(notANumber, -notANumber, infinity, -infinity));

// Every start value "Taste" can hold (0.1f steps, 0 to 99.9, times 0.01f as
// the processor hands it over) ramped to full. The ramp's float steps
// overshoot 1 on some samples of some of these ramps; the count pins that the
// fixture really reaches those samples at each rate.
struct RampToFullCase
{
    double sampleRate;
    int32_t overshootingRamps;
};

std::ostream& operator<<(std::ostream& os, const RampToFullCase& c)
{
    return os << c.sampleRate << " Hz";
}

class SoundEngineRampToFull : public ::testing::TestWithParam<RampToFullCase>
{
protected:
    ScopedFlushDenormals denormalGuard;
};

TEST_P(SoundEngineRampToFull, NoStartValueGivesANonFiniteSample)
{
    const RampToFullCase& c = GetParam();
    SoundEngine prepared;
    prepared.prepare(c.sampleRate);

    int32_t overshootingRamps = 0;
    for (int32_t tenths = 0; tenths < 1000; ++tenths)
    {
        // Settled at the start value, exactly as a finished ramp leaves it.
        SoundEngine engine = prepared;
        const float start = (0.1f * static_cast<float>(tenths)) * 0.01f;
        engine.currentAmount = start;
        engine.targetAmount = start;

        engine.setTargetAmount(1.0f);
        bool overshot = false;
        for (int32_t i = 0; i < engine.rampLength; ++i)
        {
            const StereoFrame frame = processOne(engine, 0.0f);
            overshot = overshot || engine.currentAmount > 1.0f;
            ASSERT_TRUE(std::isfinite(frame.left) && std::isfinite(frame.right))
                << "from " << tenths << " tenths, sample " << i << ", amount " << engine.currentAmount;
        }
        ASSERT_EQ(engine.currentAmount, 1.0f);
        overshootingRamps += overshot ? 1 : 0;
    }
    EXPECT_EQ(overshootingRamps, c.overshootingRamps);
}

INSTANTIATE_TEST_SUITE_P(CommonRates, SoundEngineRampToFull,
                         ::testing::Values(RampToFullCase { 44100.0, 12 }, RampToFullCase { 48000.0, 17 },
                                           RampToFullCase { 96000.0, 61 }));

// --- Fade, pan, normalisation -----------------------------------------------

TEST(SoundEngineFade, SmoothstepOverEachPairsRange)
{
    struct Case
    {
        int32_t voice;
        float amount;
        float fade;
        float tolerance; // 0: exact
    };
    const Case cases[] = {
        { 0, 0.0f, 0.0f, 0.0f },  { 1, -0.5f, 0.0f, 0.0f }, { 0, 0.06f, 0.5f, 0.0f },
        { 1, 0.06f, 0.5f, 0.0f }, { 0, 0.12f, 1.0f, 0.0f }, { 1, 0.45f, 1.0f, 0.0f },
        { 2, 0.45f, 0.0f, 0.0f }, { 3, 0.5f, 0.0f, 0.0f },  { 2, 0.71f, 0.5f, 1e-6f },
        { 2, 0.92f, 1.0f, 0.0f }, { 3, 0.92f, 1.0f, 0.0f }, { 3, 2.0f, 1.0f, 0.0f },
        { 0, 0.03f, 0.15625f, 1e-7f }, // u = 1/4: (3 - 1/2) / 16
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "voice " << c.voice << ", amount " << c.amount);
        if (c.tolerance == 0.0f)
            EXPECT_EQ(SoundEngine::voiceFade(c.voice, c.amount), c.fade);
        else
            EXPECT_NEAR(SoundEngine::voiceFade(c.voice, c.amount), c.fade, c.tolerance);
    }
}

TEST(SoundEnginePan, ConstantPowerGainsSpreadWithTheAmount)
{
    struct Case
    {
        float amount;
        float pan;
        float left;
        float right;
    };
    const Case cases[] = {
        { 0.0f, -1.0f, std::sqrt(0.5f), std::sqrt(0.5f) }, { 0.0f, 0.6f, std::sqrt(0.5f), std::sqrt(0.5f) },
        { 1.0f, -1.0f, 1.0f, 0.0f },                        { 1.0f, 1.0f, 0.0f, 1.0f },
        { 1.0f, -0.6f, std::sqrt(0.8f), std::sqrt(0.2f) },  { 1.0f, 0.6f, std::sqrt(0.2f), std::sqrt(0.8f) },
        { 0.5f, -1.0f, std::sqrt(0.75f), 0.5f },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "amount " << c.amount << ", pan " << c.pan);
        float left = -1.0f;
        float right = -1.0f;
        SoundEngine::panGains(c.amount, c.pan, left, right);
        EXPECT_NEAR(left, c.left, 1e-6f);
        EXPECT_NEAR(right, c.right, 1e-6f);
        EXPECT_NEAR(left * left + right * right, 1.0f, 1e-6f);
    }

    // The outer voices are hard left and right at full amount.
    float left = 0.0f;
    float right = 0.0f;
    SoundEngine::panGains(1.0f, voiceSettingsTable[0].pan, left, right);
    EXPECT_EQ(left, 1.0f);
    EXPECT_EQ(right, 0.0f);
}

// A ramp towards 1 can overshoot it by rounding (1.0000045 on one sample of a
// 0.95 -> 1 ramp at 48 kHz); the outer voices' position then lies beyond the
// edge, and without the limit one of the square roots is of a negative number.
TEST(SoundEnginePan, PositionsBeyondTheEdgesAreHeldAtTheEdges)
{
    struct Case
    {
        float amount;
        float pan;
        float left;
        float right;
    };
    const Case cases[] = {
        { 1.0000045f, 1.0f, 0.0f, 1.0f }, { 1.0000045f, -1.0f, 1.0f, 0.0f }, { 1.0000348f, 1.0f, 0.0f, 1.0f },
        { 2.0f, -0.6f, 1.0f, 0.0f },      { -1.5f, 1.0f, 1.0f, 0.0f },        { -1.5f, -1.0f, 0.0f, 1.0f },
        { infinity, 1.0f, 0.0f, 1.0f },   { -infinity, 1.0f, 1.0f, 0.0f },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "amount " << c.amount << ", pan " << c.pan);
        float left = -1.0f;
        float right = -1.0f;
        SoundEngine::panGains(c.amount, c.pan, left, right);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right, c.right);
    }

    // Just inside the edge nothing is limited: the far side still sounds.
    float left = 0.0f;
    float right = 0.0f;
    SoundEngine::panGains(0.99999994f, 1.0f, left, right);
    EXPECT_GT(left, 0.0f);
}

// With silence in, every voice contributes exactly 0, so what comes back is
// the normalisation applied to what the accumulators held.
struct NormalisationCase
{
    float amount;
    float norm;
    float tolerance; // 0: exact
};

class SoundEngineNormalisation : public ::testing::TestWithParam<NormalisationCase>
{
protected:
    ScopedFlushDenormals denormalGuard;
};

TEST_P(SoundEngineNormalisation, ScalesTheAccumulatedSums)
{
    const NormalisationCase& c = GetParam();
    SoundEngine engine;
    engine.prepare(44100.0);
    engine.setTargetAmount(c.amount);
    processSilence(engine, engine.rampLength);
    ASSERT_EQ(engine.currentAmount, c.amount);

    float left = 1.0f;
    float right = -2.0f;
    const float gain = engine.processSample(0.0f, left, right);
    EXPECT_EQ(gain, c.amount * 0.9f);
    if (c.tolerance == 0.0f)
    {
        EXPECT_EQ(left, c.norm);
        EXPECT_EQ(right, -2.0f * c.norm);
    }
    else
    {
        EXPECT_NEAR(left, c.norm, c.tolerance);
        EXPECT_NEAR(right, -2.0f * c.norm, 2.0f * c.tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(Amounts, SoundEngineNormalisation,
                         ::testing::Values(NormalisationCase { 0.0f, 1.0f, 0.0f },
                                           NormalisationCase { 0.06f, 1.0f, 0.0f },
                                           NormalisationCase { 0.45f, 1.0f / std::sqrt(2.0f), 0.0f },
                                           NormalisationCase { 0.71f, 0.57735027f, 1e-6f },
                                           NormalisationCase { 1.0f, 0.5f, 0.0f }));

TEST_F(SoundEngineTest, AtAmountZeroTheOutputIsSilentButEveryVoiceKeepsRunning)
{
    SoundEngine engine;
    engine.prepare(44100.0);
    engine.setTargetAmount(0.0f);
    SoundEngine fresh = engine;

    TestSignal signal;
    float lastInput = 0.0f;
    constexpr int32_t samples = 3000;
    for (int32_t i = 0; i < samples; ++i)
    {
        lastInput = signal.next();
        const StereoFrame frame = processOne(engine, lastInput);
        ASSERT_EQ(frame.left, 0.0f) << "sample " << i;
        ASSERT_EQ(frame.right, 0.0f) << "sample " << i;
        ASSERT_EQ(frame.gain, 0.0f) << "sample " << i;
    }

    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const EnsembleVoice& voice = engine.voices[i];
        const int32_t length = static_cast<int32_t>(voice.delayBuffer.size());
        EXPECT_EQ(voice.delayWrite, samples % length);
        EXPECT_EQ(voice.delayBuffer[static_cast<size_t>((samples - 1) % length)], lastInput);
        EXPECT_NE(voice.rngState, fresh.voices[i].rngState);
        EXPECT_NE(voice.noiseSmoother.y1, 0.0f);
        EXPECT_EQ(voice.pitchShifter.writeIndex, samples & voice.pitchShifter.mask);
        EXPECT_EQ(voice.formantShifter.hopCounter, samples % FormantShifter::hopSize);
        EXPECT_TRUE(voice.formantShifter.envelopeValid);
    }

    // Raising the amount plays at once from the material already inside the
    // voices (a restarted formant stage would give 1023 samples of silence).
    engine.setTargetAmount(1.0f);
    const StereoFrame first = processOne(engine, 0.0f);
    EXPECT_NE(first.left, 0.0f);
    EXPECT_NE(first.right, 0.0f);
}

// --- Random modulation ------------------------------------------------------

TEST(SoundEngineRandom, XorshiftSequenceAndConversion)
{
    // The well-known first states of xorshift32 (13, 17, 5) from 1.
    EXPECT_EQ(EnsembleVoice::nextRandomState(1u), 270369u);
    EXPECT_EQ(EnsembleVoice::nextRandomState(270369u), 67634689u);
    EXPECT_EQ(EnsembleVoice::nextRandomState(67634689u), 2647435461u);

    struct Case
    {
        uint32_t state;
        float value;
    };
    const Case cases[] = {
        { 0x40000000u, 0.5f },      { 0x80000000u, -1.0f },
        { 0xC0000000u, -0.5f },     { 0x00000001u, 1.0f / 2147483648.0f },
        { 0xFFFFFFFFu, -1.0f / 2147483648.0f },
        { 0x7FFFFFFFu, 1.0f },      // rounds up to 2^31
        { 0x7FFFFFC0u, 1.0f },      // 2^31 - 64 is a tie, rounded to even: 2^31
        { 0x7FFFFF80u, 0.99999994f }, // 2^31 - 128 is a float
    };
    for (const Case& c : cases)
        EXPECT_EQ(EnsembleVoice::noiseFromState(c.state), c.value) << std::hex << c.state;
}

TEST_F(SoundEngineTest, EachVoiceHearsTheSecondStateFirstAndHoldsEveryValue)
{
    SoundEngine engine;
    engine.prepare(44100.0);

    uint32_t expected[4];
    for (size_t i = 0; i < 4; ++i)
    {
        const uint32_t first = EnsembleVoice::nextRandomState(voiceSettingsTable[i].noiseSeed | 1u);
        EXPECT_EQ(engine.voices[i].rngState, first);
        EXPECT_EQ(engine.voices[i].noiseValue, EnsembleVoice::noiseFromState(first));
        expected[i] = EnsembleVoice::nextRandomState(first);
    }

    // The first sample after preparation draws in every voice.
    processSilence(engine, 1);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(engine.voices[i].rngState, expected[i]);
        EXPECT_EQ(engine.voices[i].noiseValue, EnsembleVoice::noiseFromState(expected[i]));
        EXPECT_EQ(engine.voices[i].holdCountdown, engine.voices[i].holdSamples);
    }

    // Voice 2 holds for 3131 samples: the third state arrives on sample 3132.
    const EnsembleVoice& voice = engine.voices[2];
    processSilence(engine, voice.holdSamples - 1);
    EXPECT_EQ(voice.rngState, expected[2]);
    processSilence(engine, 1);
    EXPECT_EQ(voice.rngState, EnsembleVoice::nextRandomState(expected[2]));
}

// --- Delay line read --------------------------------------------------------

// A 16-sample line holding a slow falling ramp: the newest sample is 0 and
// the one written j samples ago is -(j - 1) * slope, so an ideal read at a
// delay of D returns -(D - 1) * slope. The oldest sample, in the slot the
// next input overwrites, is the ramp's far end.
class DelayReadTest : public ::testing::Test
{
protected:
    static constexpr int32_t length = 16;
    static constexpr float slope = 1.0f / 64.0f;

    void fillRamp(int32_t writePosition)
    {
        voice.delayBuffer.assign(length, 0.0f);
        voice.delayWrite = writePosition;
        for (int32_t age = 1; age <= length; ++age)
            voice.delayBuffer[static_cast<size_t>((writePosition - age + length) % length)] =
                -static_cast<float>(age - 1) * slope;
    }

    float ideal(float delay) const { return -(delay - 1.0f) * slope; }

    EnsembleVoice voice;
};

TEST_F(DelayReadTest, DelaysOutsideTheLineAreHeldAtItsEnds)
{
    fillRamp(5);
    struct Case
    {
        float delay;
        float expected;
    };
    const Case cases[] = {
        { 1.0f, 0.0f },    { 0.25f, 0.0f },      { -7.0f, 0.0f }, { notANumber, 0.0f }, { -infinity, 0.0f },
        { 13.0f, ideal(13.0f) }, { 13.5f, ideal(13.0f) }, { 1e9f, ideal(13.0f) }, { infinity, ideal(13.0f) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(voice.readDelay(c.delay), c.expected) << "delay " << c.delay;
}

TEST_F(DelayReadTest, PositionsBeforeTheStartWrapToTheEnd)
{
    // With the next write at slot 1 the newest sample is in slot 0; a delay
    // of 2.5 reads taps in slots 13, 14, 15 and 0.
    fillRamp(1);
    EXPECT_EQ(voice.readDelay(2.5f), ideal(2.5f));
    fillRamp(0);
    EXPECT_EQ(voice.readDelay(4.25f), ideal(4.25f));
    EXPECT_EQ(voice.readDelay(13.0f), ideal(13.0f));
}

TEST_F(DelayReadTest, ReadsBelowTwoSamplesStayBetweenTheNewestSamples)
{
    // Without standing in for the oldest sample, a read at 1.5 samples would
    // bend towards the ramp's far end (by a whole slope step here).
    for (int32_t writePosition : { 0, 5, 15 })
    {
        SCOPED_TRACE(writePosition);
        fillRamp(writePosition);
        EXPECT_NEAR(voice.readDelay(1.5f), ideal(1.5f), 0.07f * slope);

        float previous = voice.readDelay(1.0f);
        EXPECT_EQ(previous, 0.0f);
        for (float delay = 1.0f + 1.0f / 64.0f; delay <= 4.0f; delay += 1.0f / 64.0f)
        {
            const float value = voice.readDelay(delay);
            ASSERT_LE(value, previous) << "delay " << delay;
            ASSERT_NEAR(value, ideal(delay), 0.075f * slope) << "delay " << delay;
            previous = value;
        }
        EXPECT_EQ(voice.readDelay(2.0f), ideal(2.0f));
    }
}

// --- Preparation again ------------------------------------------------------

struct RepreparationCase
{
    double firstRate;
    double secondRate;
};

class SoundEngineRepreparation : public ::testing::TestWithParam<RepreparationCase>
{
protected:
    ScopedFlushDenormals denormalGuard;
};

TEST_P(SoundEngineRepreparation, OnlyTheShelvesRememberWhatCameBefore)
{
    const RepreparationCase& c = GetParam();
    TestSignal signal;

    SoundEngine used;
    used.prepare(c.firstRate);
    used.setTargetAmount(1.0f);
    for (int32_t i = 0; i < 2500; ++i)
        processOne(used, signal.next());
    used.setTargetAmount(0.3f);
    used.prepare(c.secondRate);

    SoundEngine fresh;
    fresh.prepare(c.secondRate);
    SoundEngine freshWithShelves = fresh;
    for (size_t i = 0; i < 4; ++i)
    {
        ASSERT_NE(used.voices[i].shelf.y1, 0.0f);
        freshWithShelves.voices[i].shelf.x1 = used.voices[i].shelf.x1;
        freshWithShelves.voices[i].shelf.y1 = used.voices[i].shelf.y1;
    }

    bool differsFromFresh = false;
    for (SoundEngine* engine : { &used, &fresh, &freshWithShelves })
        engine->setTargetAmount(0.8f);
    for (int32_t i = 0; i < 3000; ++i)
    {
        const float input = signal.next();
        const StereoFrame a = processOne(used, input);
        const StereoFrame b = processOne(freshWithShelves, input);
        const StereoFrame f = processOne(fresh, input);
        ASSERT_TRUE(sameBits(a.left, b.left) && sameBits(a.right, b.right) && sameBits(a.gain, b.gain))
            << "sample " << i;
        differsFromFresh = differsFromFresh || ! sameBits(a.left, f.left) || ! sameBits(a.right, f.right);
    }
    EXPECT_TRUE(differsFromFresh);
}

INSTANTIATE_TEST_SUITE_P(RatePairs, SoundEngineRepreparation,
                         ::testing::Values(RepreparationCase { 44100.0, 44100.0 },
                                           RepreparationCase { 48000.0, 44100.0 },
                                           RepreparationCase { 22050.0, 96000.0 }));

TEST_F(SoundEngineTest, PreparingAgainKeepsStorageThatIsLargeEnough)
{
    for (const RepreparationCase& c : { RepreparationCase { 48000.0, 48000.0 }, RepreparationCase { 96000.0, 44100.0 } })
    {
        SCOPED_TRACE(testing::Message() << c.firstRate << " then " << c.secondRate);
        SoundEngine engine;
        engine.prepare(c.firstRate);
        engine.setTargetAmount(0.6f);
        TestSignal signal;
        for (int32_t i = 0; i < 1000; ++i)
            processOne(engine, signal.next());
        const std::vector<const void*> before = storageOf(engine);

        engine.prepare(c.secondRate);
        EXPECT_EQ(storageOf(engine), before);

        SoundEngine fresh;
        fresh.prepare(c.secondRate);
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ(engine.voices[i].delayBuffer.size(), fresh.voices[i].delayBuffer.size());
            EXPECT_EQ(engine.voices[i].pitchShifter.ring.size(), fresh.voices[i].pitchShifter.ring.size());
        }
    }
}

// --- Input and call-order faults ---------------------------------------------

TEST_F(SoundEngineTest, NonFiniteInputIsProcessedAsSilence)
{
    SoundEngine engine;
    engine.prepare(44100.0);
    engine.setTargetAmount(1.0f);
    SoundEngine reference = engine;

    TestSignal signal;
    for (int32_t i = 0; i < 6000; ++i)
    {
        const float clean = signal.next();
        float input = clean;
        float referenceInput = clean;
        const bool nanBurst = i >= 200 && i < 264;
        const bool infinityBurst = i >= 900 && i < 932;
        if (nanBurst)
            input = notANumber;
        else if (infinityBurst)
            input = (i % 2 == 0) ? infinity : -infinity;
        if (nanBurst || infinityBurst)
            referenceInput = 0.0f;

        const StereoFrame a = processOne(engine, input);
        const StereoFrame b = processOne(reference, referenceInput);
        ASSERT_TRUE(std::isfinite(a.left) && std::isfinite(a.right)) << "sample " << i;
        ASSERT_TRUE(sameBits(a.left, b.left) && sameBits(a.right, b.right)) << "sample " << i;
    }
    for (const EnsembleVoice& voice : engine.voices)
        for (float value : voice.formantShifter.envelope)
            ASSERT_TRUE(std::isfinite(value));
}

// Samples whose magnitude is not at most 2^20 enter the voices as silence:
// one sample of 2e19 (or 64 of 1e19) would overflow the formant stage's
// power sum, and the NaN would settle in the shelves, whose memory survives
// every preparation. Each burst must leave the output bit for bit as if
// silence had been played in its place; a burst at the limit itself is audio.
struct InputBurstCase
{
    const char* name;
    double sampleRate;
    float value;        // every burst sample; odd samples take its negative when alternating
    int32_t length;
    bool alternating;
    bool processedAsSilence;
};

std::ostream& operator<<(std::ostream& os, const InputBurstCase& c)
{
    return os << c.name << " at " << c.sampleRate;
}

class SoundEngineInputBurst : public ::testing::TestWithParam<InputBurstCase>
{
protected:
    ScopedFlushDenormals denormalGuard;
};

TEST_P(SoundEngineInputBurst, MatchesSilenceInItsPlaceOrPlaysAsAudio)
{
    const InputBurstCase& c = GetParam();
    SoundEngine engine;
    engine.prepare(c.sampleRate);
    engine.setTargetAmount(0.0f); // Taste 0: the wet signal is silent, the voices run on
    SoundEngine silenced = engine;

    constexpr int32_t burstStart = 3000;
    constexpr int32_t total = 9000;
    TestSignal signal;
    bool differs = false;
    for (int32_t i = 0; i < total; ++i)
    {
        if (i == 1000 || i == 6000)
        {
            engine.setTargetAmount(i == 1000 ? 1.0f : 0.45f);
            silenced.setTargetAmount(i == 1000 ? 1.0f : 0.45f);
        }
        const float clean = signal.next();
        float input = clean;
        float silencedInput = clean;
        const int32_t inBurst = i - burstStart;
        if (inBurst >= 0 && inBurst < c.length)
        {
            input = (c.alternating && inBurst % 2 == 1) ? -c.value : c.value;
            silencedInput = 0.0f;
        }

        const StereoFrame a = processOne(engine, input);
        const StereoFrame b = processOne(silenced, silencedInput);
        ASSERT_TRUE(std::isfinite(a.left) && std::isfinite(a.right)) << "sample " << i;
        if (c.processedAsSilence)
            ASSERT_TRUE(sameBits(a.left, b.left) && sameBits(a.right, b.right)) << "sample " << i;
        else
            differs = differs || ! sameBits(a.left, b.left) || ! sameBits(a.right, b.right);
    }
    EXPECT_EQ(differs, ! c.processedAsSilence);

    // Nothing non-finite is left to carry over into the next preparation.
    engine.prepare(c.sampleRate);
    engine.setTargetAmount(1.0f);
    for (int32_t i = 0; i < 3000; ++i)
    {
        const StereoFrame frame = processOne(engine, signal.next());
        ASSERT_TRUE(std::isfinite(frame.left) && std::isfinite(frame.right)) << "after preparation, sample " << i;
    }
}

namespace
{
constexpr float inputLimit = 1048576.0f; // 2^20

std::vector<InputBurstCase> inputBurstCases()
{
    std::vector<InputBurstCase> cases;
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        cases.push_back({ "OneSampleOf2e19", rate, 2e19f, 1, false, true });
        cases.push_back({ "SixtyFourSamplesOf1e19", rate, 1e19f, 64, false, true });
        cases.push_back({ "AlternatingMaxFloat", rate, std::numeric_limits<float>::max(), 16, true, true });
        cases.push_back({ "JustAboveTheLimit", rate, std::nextafter(inputLimit, infinity), 256, true, true });
        cases.push_back({ "AtTheLimit", rate, inputLimit, 256, true, false });
    }
    return cases;
}
} // namespace

INSTANTIATE_TEST_SUITE_P(Bursts, SoundEngineInputBurst, ::testing::ValuesIn(inputBurstCases()));

// The limit is low enough for every stage: a long stretch of full-limit
// noise at full amount keeps every output and every filter memory finite.
TEST_F(SoundEngineTest, InputsAtTheLimitNeverOverflow)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE(rate);
        SoundEngine engine;
        engine.prepare(rate);
        engine.setTargetAmount(1.0f);
        uint32_t state = 99u;
        for (int32_t i = 0; i < 20000; ++i)
        {
            state = EnsembleVoice::nextRandomState(state);
            const float input = (state & 1u) != 0u ? inputLimit : -inputLimit;
            const StereoFrame frame = processOne(engine, input);
            ASSERT_TRUE(std::isfinite(frame.left) && std::isfinite(frame.right)) << "sample " << i;
        }
        for (const EnsembleVoice& voice : engine.voices)
        {
            EXPECT_TRUE(std::isfinite(voice.shelf.x1) && std::isfinite(voice.shelf.y1));
            EXPECT_TRUE(std::isfinite(voice.tone.y1));
        }
    }
}

// Memory that is already non-finite (from a build that let such input in, or
// from anything else) is cleared by the next preparation; finite memory in the
// other voices carries over as always.
TEST_F(SoundEngineTest, PreparationClearsAShelfMemoryThatIsNotFinite)
{
    struct Case
    {
        float x1;
        float y1;
    };
    const Case cases[] = { { notANumber, notANumber }, { 0.25f, notANumber }, { infinity, 0.25f }, { 0.0f, -infinity } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "x1 " << c.x1 << ", y1 " << c.y1);
        TestSignal signal;
        SoundEngine used;
        used.prepare(48000.0);
        used.setTargetAmount(1.0f);
        for (int32_t i = 0; i < 2500; ++i)
            processOne(used, signal.next());
        used.voices[2].shelf.x1 = c.x1;
        used.voices[2].shelf.y1 = c.y1;

        SoundEngine expected;
        expected.prepare(44100.0);
        for (size_t i = 0; i < 4; ++i)
        {
            expected.voices[i].shelf.x1 = i == 2 ? 0.0f : used.voices[i].shelf.x1;
            expected.voices[i].shelf.y1 = i == 2 ? 0.0f : used.voices[i].shelf.y1;
        }
        used.prepare(44100.0);
        EXPECT_EQ(used.voices[2].shelf.x1, 0.0f);
        EXPECT_EQ(used.voices[2].shelf.y1, 0.0f);

        used.setTargetAmount(1.0f);
        expected.setTargetAmount(1.0f);
        for (int32_t i = 0; i < 3000; ++i)
        {
            const float input = signal.next();
            const StereoFrame a = processOne(used, input);
            const StereoFrame b = processOne(expected, input);
            ASSERT_TRUE(sameBits(a.left, b.left) && sameBits(a.right, b.right)) << "sample " << i;
        }
    }
}

TEST(SoundEngineUnprepared, ProcessingReturnsZeroAndTouchesNothing)
{
    SoundEngine engine;
    engine.setTargetAmount(1.0f);

    float left = 0.25f;
    float right = -0.5f;
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(engine.processSample(1.0f, left, right), 0.0f);

    EXPECT_EQ(left, 0.25f);
    EXPECT_EQ(right, -0.5f);
    EXPECT_FALSE(engine.prepared);
    EXPECT_EQ(engine.currentAmount, 0.0f);
    EXPECT_EQ(engine.rampRemaining, 1);
    for (const EnsembleVoice& voice : engine.voices)
    {
        EXPECT_TRUE(voice.delayBuffer.empty());
        EXPECT_EQ(voice.delayWrite, 0);
        EXPECT_EQ(voice.rngState, 1u);
        EXPECT_EQ(voice.holdCountdown, 0);
        EXPECT_EQ(voice.noiseSmoother.y1, 0.0f);
        EXPECT_EQ(voice.shelf.y1, 0.0f);
        EXPECT_EQ(voice.formantShifter.hopCounter, 0);
    }
}

class SoundEngineUnusableRate : public ::testing::TestWithParam<double>
{
protected:
    ScopedFlushDenormals denormalGuard;
};

TEST_P(SoundEngineUnusableRate, LeavesAnUnpreparedEngineSilent)
{
    SoundEngine engine;
    engine.prepare(GetParam());
    EXPECT_FALSE(engine.prepared);
    EXPECT_EQ(engine.sampleRate, 44100.0);
    EXPECT_TRUE(engine.voices[0].delayBuffer.empty());

    engine.setTargetAmount(1.0f);
    float left = 0.0f;
    float right = 0.0f;
    EXPECT_EQ(engine.processSample(0.5f, left, right), 0.0f);
    EXPECT_EQ(left, 0.0f);
    EXPECT_EQ(right, 0.0f);
}

TEST_P(SoundEngineUnusableRate, LeavesAPreparedEngineRunningAsBefore)
{
    SoundEngine engine;
    engine.prepare(48000.0);
    engine.setTargetAmount(0.7f);
    TestSignal signal;
    for (int32_t i = 0; i < 700; ++i)
        processOne(engine, signal.next());
    SoundEngine reference = engine;

    engine.prepare(GetParam());
    EXPECT_TRUE(engine.prepared);
    EXPECT_EQ(engine.sampleRate, 48000.0);
    EXPECT_EQ(engine.rampLength, 1440);

    for (int32_t i = 0; i < 1500; ++i)
    {
        const float input = signal.next();
        const StereoFrame a = processOne(engine, input);
        const StereoFrame b = processOne(reference, input);
        ASSERT_TRUE(sameBits(a.left, b.left) && sameBits(a.right, b.right) && sameBits(a.gain, b.gain))
            << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, SoundEngineUnusableRate,
                         ::testing::Values(std::numeric_limits<double>::quiet_NaN(),
                                           std::numeric_limits<double>::infinity(),
                                           -std::numeric_limits<double>::infinity(), 0.0, -0.0, -44100.0,
                                           SoundEngine::maxSampleRate * 2.0));

// --- Long render ------------------------------------------------------------

namespace
{
// FNV-1a, 64 bits, over the bit patterns of the floats it is fed.
class FloatChecksum
{
public:
    void add(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        for (int32_t byte = 0; byte < 4; ++byte)
        {
            hash ^= (bits >> (8 * byte)) & 0xFFu;
            hash *= 0x100000001B3ull;
        }
    }

    uint64_t value() const { return hash; }

private:
    uint64_t hash = 0xCBF29CE484222325ull;
};

// Renders `seconds` of audio in 512-sample blocks with one target per block,
// as the processor does. The amount schedule sweeps every fade range, changes
// the target inside running ramps and returns to a target already reached.
uint64_t renderChecksum(SoundEngine& engine, TestSignal& signal, double sampleRate, double seconds)
{
    struct Change
    {
        double atSeconds;
        float amount;
    };
    const Change schedule[] = {
        { 0.0, 0.45f }, { 0.4, 1.0f },  { 0.41, 0.3f },  { 0.8, 0.06f }, { 1.1, 0.71f },
        { 1.5, 0.92f }, { 1.52, 0.92f }, { 1.9, 0.0f },   { 2.2, 0.12f }, { 2.5, 0.55f },
        { 2.51, 0.8f }, { 2.52, 0.2f },  { 2.9, 1.0f },
    };

    constexpr int32_t blockSize = 512;
    const int64_t total = static_cast<int64_t>(sampleRate * seconds);
    FloatChecksum checksum;
    for (int64_t start = 0; start < total; start += blockSize)
    {
        const double now = static_cast<double>(start) / sampleRate;
        float target = schedule[0].amount;
        for (const Change& change : schedule)
            if (change.atSeconds <= now)
                target = change.amount;
        engine.setTargetAmount(target);

        for (int64_t i = start; i < start + blockSize && i < total; ++i)
        {
            const StereoFrame frame = processOne(engine, signal.next());
            checksum.add(frame.left);
            checksum.add(frame.right);
            checksum.add(frame.gain);
        }
    }
    return checksum.value();
}
} // namespace

// Pins every output bit of the whole engine (all four voices with their
// stages, the ramp, fades, pans and normalisation, and the shelves' memory
// carried across preparations) over several seconds at three rates, under the
// processor's denormal mode. Any change to the order or precision of an
// operation anywhere in the signal path changes these values. They were
// taken from this implementation after checking it against the design
// numbers elsewhere in this file; they also depend on the platform's tanf,
// powf and cosf, which set the filter and window coefficients (glibc on
// x86-64).
TEST_F(SoundEngineTest, LongRenderIsBitExact)
{
    SoundEngine engine;
    TestSignal signal;

    engine.prepare(44100.0);
    const uint64_t at44100 = renderChecksum(engine, signal, 44100.0, 3.2);
    engine.prepare(48000.0);
    const uint64_t at48000 = renderChecksum(engine, signal, 48000.0, 3.2);
    engine.prepare(96000.0);
    const uint64_t at96000 = renderChecksum(engine, signal, 96000.0, 3.2);

    EXPECT_EQ(at44100, 0x0EF2CB49D7151B88ull);
    EXPECT_EQ(at48000, 0xD1CCC8FB73BFD04Eull);
    EXPECT_EQ(at96000, 0x28F1C8570E9D290Eull);
}

// The ramps to full that overshoot 1 by rounding (from 95, 97, 99 and 99.9,
// among others at 48 kHz), with the test signal running through: every
// sample finite, and every output bit pinned at each rate (taken like the
// long render's values). On the samples where the amount passed 1 the outer
// voices sit at the edges of the field; every other sample has the bits it
// had before the position was limited.
TEST_F(SoundEngineTest, RampsToFullAreFiniteAndBitExact)
{
    struct RateCase
    {
        double sampleRate;
        uint64_t checksum;
    };
    const RateCase rates[] = {
        { 44100.0, 0x93EC4EAE62579F07ull },
        { 48000.0, 0x8F23698FB0B30183ull },
        { 96000.0, 0xC15E66C956B9B6E3ull },
    };
    const int32_t startTenths[] = { 950, 970, 990, 999 }; // "Taste" 95, 97, 99, 99.9

    for (const RateCase& rate : rates)
    {
        SCOPED_TRACE(rate.sampleRate);
        SoundEngine engine;
        engine.prepare(rate.sampleRate);
        TestSignal signal;
        FloatChecksum checksum;
        int32_t overshootingSamples = 0;

        for (const int32_t tenths : startTenths)
        {
            engine.setTargetAmount((0.1f * static_cast<float>(tenths)) * 0.01f);
            for (int32_t i = 0; i < engine.rampLength; ++i)
                processOne(engine, signal.next());

            engine.setTargetAmount(1.0f);
            for (int32_t i = 0; i <= engine.rampLength; ++i)
            {
                const StereoFrame frame = processOne(engine, signal.next());
                overshootingSamples += engine.currentAmount > 1.0f ? 1 : 0;
                ASSERT_TRUE(std::isfinite(frame.left) && std::isfinite(frame.right))
                    << "from " << tenths << " tenths, sample " << i << ", amount " << engine.currentAmount;
                checksum.add(frame.left);
                checksum.add(frame.right);
                checksum.add(frame.gain);
            }
        }
        EXPECT_GT(overshootingSamples, 0);
        EXPECT_EQ(checksum.value(), rate.checksum) << std::hex << checksum.value();
    }
}
