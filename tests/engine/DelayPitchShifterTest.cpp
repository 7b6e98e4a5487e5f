/*
 * Checks DelayPitchShifter by feeding it one sample per process call and then reading its public
 * state: ring, mask, writeIndex, phase, ratio, windowSamples and phaseInc. Each case builds it the
 * way makeShifter does: prepare first, then the window and detune setters. Parameterized suites
 * pin the ring length per sample rate, the semitone clamp, the sweep duration and reads across the
 * start of the ring. Single tests cover derived values, zero-shift pass-through, reset by a second
 * prepare and calls before any prepare. Powers at single frequencies, measured with a Goertzel
 * filter, show that a sine comes out shifted.
 */
#include "DelayPitchShifter.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace
{
// Set up as the engine does: prepare, an 8 ms window, then the detune.
DelayPitchShifter makeShifter(double sampleRate, float semitones, float windowMs = 8.0f)
{
    // prepare fixes the rate first, so the 8 ms window becomes 384 samples at 48000 Hz, and the
    // detune then sets ratio and phaseInc.
    DelayPitchShifter shifter;
    shifter.prepare(sampleRate);
    shifter.setWindowMs(windowMs);
    shifter.setSemitones(semitones);
    return shifter;
}

// Power of a signal at one frequency (Goertzel), in double.
double powerAt(const std::vector<float>& signal, double hz, double sampleRate)
{
    // Goertzel recursion s0 = x + 2·cos(w)·s1 − s2 with w = 2π·hz/sampleRate; for hz at a quarter
    // of the rate the coefficient is 0.
    const double coefficient = 2.0 * std::cos(2.0 * M_PI * hz / sampleRate);
    double s1 = 0.0;
    double s2 = 0.0;
    for (float x : signal)
    {
        const double s0 = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Squared magnitude of the signal's component at hz, taken from the last two states. It grows
    // with the square of the signal length, so only ratios of powers over the same signal are
    // compared.
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}
} // namespace

// One expected ring length per sample rate; the PrintTo overload below makes gtest show the case
// by its rate in failure output.
struct RingLengthCase
{
    double sampleRate;
    size_t length;
};

void PrintTo(const RingLengthCase& c, std::ostream* os) { *os << c.sampleRate << " Hz"; }

class DelayPitchShifterRing : public ::testing::TestWithParam<RingLengthCase>
{
};

TEST_P(DelayPitchShifterRing, PowerOfTwoLengthPerRate)
{
    const RingLengthCase c = GetParam();
    DelayPitchShifter shifter;
    shifter.prepare(c.sampleRate);

    // mask equals length − 1, which with a power-of-two length wraps an index by bitwise and, as i
    // & 4095 does in the zero-shift test below.
    EXPECT_EQ(shifter.ring.size(), c.length);
    EXPECT_EQ(shifter.mask, int32_t(c.length - 1));
    EXPECT_EQ(shifter.writeIndex, 0);
    EXPECT_EQ(shifter.phase, 0.0f);
    EXPECT_EQ(shifter.sampleRate, c.sampleRate);
    // prepare leaves every slot zeroed, so reads behind the write position start out silent.
    for (float s : shifter.ring)
        ASSERT_EQ(s, 0.0f);
}

// Rates that share a power of two, such as 44100 and 48000, get the same length; the name
// generator turns each rate into a name such as At44100Hz.
INSTANTIATE_TEST_SUITE_P(Rates, DelayPitchShifterRing,
                         ::testing::Values(RingLengthCase{5000.0, 256}, RingLengthCase{8000.0, 512},
                                           RingLengthCase{22050.0, 2048}, RingLengthCase{44100.0, 4096},
                                           RingLengthCase{48000.0, 4096}, RingLengthCase{88200.0, 8192},
                                           RingLengthCase{96000.0, 8192}, RingLengthCase{192000.0, 16384}),
                         [](const auto& info) { return "At" + std::to_string(int(info.param.sampleRate)) + "Hz"; });

// Zero, negative, NaN and infinite rates each give the 256-slot ring, the same length as 5000 Hz
// above, not an empty one.
TEST(DelayPitchShifter, RatesNoHostGivesLeaveTheSmallestRing)
{
    for (double rate : {0.0, -44100.0, double(NAN), double(INFINITY)})
    {
        SCOPED_TRACE(rate);
        DelayPitchShifter shifter;
        shifter.prepare(rate);
        EXPECT_EQ(shifter.ring.size(), 256u);
        EXPECT_EQ(shifter.mask, 255);
    }
}

struct ClampCase
{
    // Requested detune in semitones, the value expected to be stored after clamping, and the
    // resulting pitch ratio.
    float requested, stored, ratio;
};

void PrintTo(const ClampCase& c, std::ostream* os) { *os << c.requested << " semitones"; }

class DelayPitchShifterClamp : public ::testing::TestWithParam<ClampCase>
{
};

// Detunes are held to ±24 semitones and ratio is 2 to the power semitones/12: 24 gives 4, 12 gives
// 2, 0 gives 1, and −30 clamps to −24, giving 0.25.
TEST_P(DelayPitchShifterClamp, SemitonesLimitedToTwoOctaves)
{
    const ClampCase c = GetParam();
    const DelayPitchShifter shifter = makeShifter(48000.0, c.requested);
    EXPECT_EQ(shifter.semitones, c.stored);
    EXPECT_FLOAT_EQ(shifter.ratio, c.ratio);
}

INSTANTIATE_TEST_SUITE_P(Shifts, DelayPitchShifterClamp,
                         ::testing::Values(ClampCase{30.0f, 24.0f, 4.0f}, ClampCase{-30.0f, -24.0f, 0.25f},
                                           ClampCase{24.0f, 24.0f, 4.0f}, ClampCase{12.0f, 12.0f, 2.0f},
                                           ClampCase{0.0f, 0.0f, 1.0f}),
                         [](const auto& info) {
                             // Truncating to int is exact here because each requested value is
                             // whole; −30 becomes Minus30.
                             const int requested = int(info.param.requested);
                             return (requested < 0 ? "Minus" : "Plus") + std::to_string(std::abs(requested));
                         });

TEST(DelayPitchShifter, DerivedValuesAt48000HzForMinusEightCents)
{
    // −8 cents as semitones: ratio 2^(−0.08/12) ≈ 0.99539, windowSamples 8 ms × 48 samples/ms =
    // 384, and phaseInc |1 − ratio| / windowSamples = 0.00461 / 384 ≈ 1.2006e-5 per sample.
    const DelayPitchShifter shifter = makeShifter(48000.0, -8.0f * 0.01f);
    EXPECT_EQ(shifter.semitones, -0.08f);
    EXPECT_NEAR(shifter.ratio, 0.99539, 1e-5);
    EXPECT_EQ(shifter.windowSamples, 384.0f);
    EXPECT_NEAR(shifter.phaseInc, 1.2006e-5, 1e-9);
}

TEST(DelayPitchShifter, WindowIsRoundedOnceFromDouble)
{
    // 8 × 44100 / 1000 = 352.8 is not exact in float; the test expects the float nearest 352.8,
    // which one rounding of the double product yields.
    EXPECT_EQ(makeShifter(44100.0, 0.06f).windowSamples, 352.8f);
}

// One sweep lasts windowSamples / |1 - ratio| samples: the same time at every rate.
struct SweepCase
{
    // Detune in cents, converted to semitones by the factor 0.01.
    float cents;
    // Expected length of one sweep in seconds.
    double seconds;
};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.cents << " cents"; }

class DelayPitchShifterSweep : public ::testing::TestWithParam<SweepCase>
{
};

TEST_P(DelayPitchShifterSweep, SweepTimeDoesNotDependOnTheRate)
{
    const SweepCase c = GetParam();
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        const DelayPitchShifter shifter = makeShifter(rate, c.cents * 0.01f);
        // 1 / (phaseInc × rate) equals windowMs / 1000 / |1 − ratio| seconds, so the rate cancels:
        // −8 cents gives 0.008 / 0.00461 ≈ 1.735 s at all three rates.
        EXPECT_NEAR(1.0 / (shifter.phaseInc * rate), c.seconds, 0.001);
    }
}

INSTANTIATE_TEST_SUITE_P(VoiceDetunes, DelayPitchShifterSweep,
                         ::testing::Values(SweepCase{-8.0f, 1.735}, SweepCase{6.0f, 2.304},
                                           SweepCase{-12.0f, 1.158}, SweepCase{10.0f, 1.381}),
                         [](const auto& info) {
                             const int cents = int(info.param.cents);
                             return (cents < 0 ? "Minus" : "Plus") + std::to_string(std::abs(cents)) + "Cents";
                         });

TEST(DelayPitchShifter, ZeroSemitonesPassesTheInputUndelayed)
{
    DelayPitchShifter shifter = makeShifter(44100.0, 0.0f);
    // Ratio 1 gives phaseInc 0, so phase never moves, and each output must equal that same call's
    // input exactly: no delay.
    ASSERT_EQ(shifter.ratio, 1.0f);
    ASSERT_EQ(shifter.phaseInc, 0.0f);

    const std::vector<float> input = noise(5000, 1); // more than the 4096-sample ring: wraps once
    for (size_t i = 0; i < input.size(); ++i)
    {
        ASSERT_EQ(shifter.process(input[i]), input[i]);
        // Each input lands in slot i & 4095, and writeIndex advances by one, wrapping to 0 after
        // slot 4095.
        ASSERT_EQ(shifter.ring[i & 4095], input[i]);
        ASSERT_EQ(shifter.writeIndex, int32_t((i + 1) & 4095));
    }
    EXPECT_EQ(shifter.phase, 0.0f);
}

TEST(DelayPitchShifter, FirstOutputAfterPrepareIsExactlyZero)
{
    for (float semitones : {-0.08f, 0.06f, -12.0f, 12.0f})
    {
        SCOPED_TRACE(semitones);
        DelayPitchShifter shifter = makeShifter(44100.0, semitones);
        // For these nonzero detunes the first input is stored in slot 0, yet the output is exactly
        // 0, so it comes only from still-zeroed slots.
        EXPECT_EQ(shifter.process(1.0f), 0.0f);
        EXPECT_EQ(shifter.ring[0], 1.0f);
        EXPECT_EQ(shifter.writeIndex, 1);
    }
}

TEST(DelayPitchShifter, ConstantInputIsReproducedOnceTheWindowIsFilled)
{
    for (float semitones : {-0.08f, 0.06f, -0.12f, 0.10f, -7.0f, 7.0f})
    {
        SCOPED_TRACE(semitones);
        DelayPitchShifter shifter = makeShifter(48000.0, semitones);
        // After ceil(windowSamples) + 1 calls, 385 at 48000 Hz, the test treats every later output
        // as built only from samples already written with 0.75.
        const int settled = int(std::ceil(shifter.windowSamples)) + 1;
        // Beyond one full sweep so that both taps jump at least once.
        const int length = settled + int(1.2 / shifter.phaseInc);
        for (int i = 0; i < length; ++i)
        {
            const float y = shifter.process(0.75f);
            if (i >= settled)
            {
                // Holding 0.75 within 1e-5 through the tap jumps means the two tap weights add up
                // to 1 at every phase reached.
                ASSERT_NEAR(y, 0.75f, 1e-5f) << "sample " << i;
            }
        }
    }
}

// A 3 ms window at 1000 Hz is exactly 3 samples, so at phase 0 the weighted tap
// reads 1.5 samples back from writeIndex 0, across the start of the ring; at
// phase 0.5 the other tap reads there, with a weight of 1 up to the sine's
// approximation.
struct WrapCase
{
    float semitones;
    float phase;
};

void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.semitones << " semitones, phase " << c.phase; }

class DelayPitchShifterWrap : public ::testing::TestWithParam<WrapCase>
{
};

TEST_P(DelayPitchShifterWrap, ReadBeforeTheRingStartMixesItsLastTwoSlots)
{
    const WrapCase c = GetParam();
    // With windowSamples 3, slots n − 2 and n − 1 hold 2 and 6; the read 1.5 samples back from
    // slot 0 lands midway between them and gives 4, while the 100 written to slot 0 must add no
    // more than 1e-4.
    DelayPitchShifter shifter = makeShifter(1000.0, c.semitones, 3.0f);
    ASSERT_EQ(shifter.windowSamples, 3.0f);
    const size_t n = shifter.ring.size();
    shifter.ring[n - 2] = 2.0f;
    shifter.ring[n - 1] = 6.0f;
    // Setting phase directly picks which tap reads across the ring start; both detune signs must
    // give the same mix.
    shifter.phase = c.phase;

    EXPECT_NEAR(shifter.process(100.0f), 4.0f, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Taps, DelayPitchShifterWrap,
                         ::testing::Values(WrapCase{-1.0f, 0.0f}, WrapCase{1.0f, 0.0f}, WrapCase{-1.0f, 0.5f},
                                           WrapCase{1.0f, 0.5f}),
                         [](const auto& info) {
                             return std::string(info.param.semitones < 0.0f ? "Down" : "Up")
                                    + (info.param.phase == 0.0f ? "AtPhase0" : "AtPhaseHalf");
                         });

TEST(DelayPitchShifter, SecondPrepareReusesStorageAndRestartsTheState)
{
    const std::vector<float> input = noise(20000, 2);
    DelayPitchShifter shifter = makeShifter(48000.0, -0.08f);
    for (float x : input)
        shifter.process(x);
    // Buffer address and capacity after 20000 samples, kept to check that the second prepare
    // reuses the same allocation.
    const float* data = shifter.ring.data();
    const size_t capacity = shifter.ring.capacity();

    // prepare at the same rate resets writeIndex, phase and the ring contents, but keeps the
    // windowMs and semitones set earlier.
    shifter.prepare(48000.0);
    EXPECT_EQ(shifter.ring.data(), data);
    EXPECT_EQ(shifter.ring.capacity(), capacity);
    EXPECT_EQ(shifter.writeIndex, 0);
    EXPECT_EQ(shifter.phase, 0.0f);
    EXPECT_EQ(shifter.windowMs, 8.0f);
    EXPECT_EQ(shifter.semitones, -0.08f);
    for (float s : shifter.ring)
        ASSERT_EQ(s, 0.0f);

    // From here on it behaves exactly like a freshly prepared shifter.
    DelayPitchShifter fresh = makeShifter(48000.0, -0.08f);
    // Outputs are compared for exact equality, so any state that survived the prepare would show
    // as a difference.
    for (float x : input)
        ASSERT_EQ(shifter.process(x), fresh.process(x));

    // A lower rate needs a shorter ring and keeps the same storage too.
    shifter.prepare(22050.0);
    // Shrinking to 2048 keeps the same data pointer, so moving to a lower rate needs no new
    // allocation.
    EXPECT_EQ(shifter.ring.size(), 2048u);
    EXPECT_EQ(shifter.ring.data(), data);
}

TEST(DelayPitchShifter, UnpreparedProcessReturnsZeroAndTouchesNothing)
{
    DelayPitchShifter shifter;
    shifter.setWindowMs(8.0f);
    shifter.setSemitones(-0.08f);
    // The setters alone give a nonzero phaseInc; still, without prepare, process returns 0 and
    // leaves the empty ring, writeIndex and phase untouched.
    ASSERT_GT(shifter.phaseInc, 0.0f);

    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(shifter.process(1.0f), 0.0f);
    EXPECT_TRUE(shifter.ring.empty());
    EXPECT_EQ(shifter.writeIndex, 0);
    EXPECT_EQ(shifter.phase, 0.0f);
}

TEST(DelayPitchShifter, SettersKeepRingPositionAndPhase)
{
    DelayPitchShifter shifter = makeShifter(48000.0, -0.08f);
    for (float x : noise(1000, 3))
        shifter.process(x);
    const std::vector<float> ring = shifter.ring;
    const int32_t writeIndex = shifter.writeIndex;
    const float phase = shifter.phase;

    // New window and detune values change only the derived values: 6 ms at 48000 Hz is 288
    // samples, while ring, writeIndex and phase stay as they were.
    shifter.setWindowMs(6.0f);
    shifter.setSemitones(0.1f);

    EXPECT_EQ(shifter.ring, ring);
    EXPECT_EQ(shifter.writeIndex, writeIndex);
    EXPECT_EQ(shifter.phase, phase);
    EXPECT_EQ(shifter.windowSamples, 288.0f);
}

// A sine comes out at ratio times its frequency, with hardly anything left at
// the original frequency.
struct ShiftCase
{
    float semitones;
    double outputHz;
};

void PrintTo(const ShiftCase& c, std::ostream* os) { *os << c.semitones << " semitones"; }

class DelayPitchShifterPitch : public ::testing::TestWithParam<ShiftCase>
{
};

TEST_P(DelayPitchShifterPitch, SineComesOutAtTheShiftedFrequency)
{
    const ShiftCase c = GetParam();
    constexpr double rate = 48000.0;
    constexpr double inputHz = 1000.0;
    DelayPitchShifter shifter = makeShifter(rate, c.semitones);

    std::vector<float> output;
    // One second at 48000 Hz; the first 4800 samples (0.1 s) are dropped, so the start from a
    // zeroed ring is not measured.
    for (int i = 0; i < 48000; ++i)
    {
        const float y = shifter.process(float(std::sin(2.0 * M_PI * inputHz * i / rate)));
        if (i >= 4800)
            output.push_back(y);
    }
    // The shifted frequency must carry at least 100 times (20 dB) the power left at 1000 Hz.
    EXPECT_GT(powerAt(output, c.outputHz, rate), 100.0 * powerAt(output, inputHz, rate));
}

INSTANTIATE_TEST_SUITE_P(Intervals, DelayPitchShifterPitch,
                         ::testing::Values(ShiftCase{12.0f, 2000.0}, ShiftCase{-12.0f, 500.0},
                                           ShiftCase{7.0f, 1000.0 * 1.4983070768766815}),
                         [](const auto& info) {
                             const int semitones = int(info.param.semitones);
                             return (semitones < 0 ? "Minus" : "Plus") + std::to_string(std::abs(semitones))
                                    + "Semitones";
                         });
