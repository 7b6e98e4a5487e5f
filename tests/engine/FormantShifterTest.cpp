/*
 * Checks FormantShifter by calling prepare, setRatio, process and applyFormantGains and then
 * reading its public arrays and counters. Input gathers in a 1024-sample ring, and every 128 calls
 * a frame runs. Its spectrum magnitudes are box-averaged into an envelope mixed with the previous
 * one. Bins are scaled by the envelope read at a stretched position, and output comes from
 * overlapping frames. Tests pin the state around prepare, the counters' invariants, a 1023-sample
 * latency at ratio 1, an exact output hash, the envelope arithmetic and the clamped warp gains;
 * the PreparedShifter and FormantGains fixtures hold the shared setup.
 */
#include "FormantShifter.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <vector>

namespace
{
// Sizes come from the class, but the expectations below assume frameSize 1024, hopSize 128 and 513
// bins, so 1024 / 128 = 8 frames overlap.
constexpr int32_t frameSize = FormantShifter::frameSize;
constexpr int32_t hopSize = FormantShifter::hopSize;
constexpr std::size_t binCount = static_cast<std::size_t>(FormantShifter::binCount);

// Four sines of total amplitude near 1: an envelope far above the gain's floor.
float sumOfSines(int32_t n)
{
    // Steps from 0.031 to 2.3 radians per sample all lie below π, so each sine stays below half
    // the sample rate.
    const double t = static_cast<double>(n);
    return static_cast<float>(0.3 * std::sin(0.031 * t) + 0.25 * std::sin(0.173 * t + 0.4)
                              + 0.2 * std::sin(0.91 * t + 1.1) + 0.2 * std::sin(2.3 * t + 2.0));
}

// Box average of magnitude over bins k-8..k+8 clipped to 0..512, in double.
double boxAverage(const std::vector<float>& magnitude, int32_t k)
{
    // At k = 0 the box spans bins 0..8 (9 values), at k = 512 bins 504..512 (9), and at k = 505
    // bins 497..512 (16); inside it spans 17.
    const int32_t lo = std::max(k - 8, 0);
    const int32_t hi = std::min(k + 8, 512);
    double sum = 0.0;
    for (int32_t j = lo; j <= hi; ++j)
        sum += magnitude[static_cast<std::size_t>(j)];
    return sum / (hi - lo + 1);
}

// Where the shifter's arrays live: equal before and after a call when it
// allocated nothing.
std::vector<const void*> storageOf(const FormantShifter& shifter)
{
    // data() of every vector, including the FFT's internal tables; a reallocation of any of them
    // changes its pointer.
    return {shifter.window.data(),      shifter.inputRing.data(),       shifter.accumulator.data(),
            shifter.outputRing.data(),  shifter.frameBuffer.data(),     shifter.spectrumRe.data(),
            shifter.spectrumIm.data(),  shifter.envelope.data(),        shifter.envelopeHistory.data(),
            shifter.magnitude.data(),   shifter.prefixSum.data(),       shifter.fft.re.data(),
            shifter.fft.splitCos.data(), shifter.fft.complexFft.bitReverse.data()};
}

class PreparedShifter : public testing::Test
{
protected:
    // Every fixture test, including those of FormantGains, starts from a shifter prepared at 48000
    // Hz.
    void SetUp() override { shifter.prepare(48000.0); }

    // Runs whole hops of noise, so that the next call after it starts a new hop.
    void feedNoise(int32_t calls, uint32_t seed)
    {
        const std::vector<float> input = noise(static_cast<std::size_t>(calls), seed);
        for (const float x : input)
            shifter.process(x);
    }

    // Float running sums over 513 magnitudes lose about one rounding of
    // their total per box average.
    double runningSumTolerance() const { return 1e-6 * shifter.prefixSum.back(); }

    FormantShifter shifter;
};
} // namespace

TEST(FormantShifter, ConstructedValues)
{
    const FormantShifter shifter;
    // Before prepare, fftSize is 0 and the arrays are empty; formantRatio starts at 1 and
    // overlapNorm at 2/3, which prepare turns into 1/3.
    EXPECT_EQ(shifter.fft.fftSize, 0);
    EXPECT_TRUE(shifter.window.empty());
    EXPECT_TRUE(shifter.prefixSum.empty());
    EXPECT_FALSE(shifter.envelopeValid);
    EXPECT_EQ(shifter.formantRatio, 1.0f);
    EXPECT_EQ(shifter.overlapNorm, 0.6666667f);
    EXPECT_EQ(shifter.inputWrite, 0);
    EXPECT_EQ(shifter.outputAvailable, 0);
}

TEST(FormantShifter, ProcessBeforePrepareReturnsZeroAndTouchesNothing)
{
    FormantShifter shifter;
    // 300 calls pass two hop boundaries, yet with no storage nothing advances and every output is
    // 0.
    for (int32_t call = 0; call < 300; ++call)
        EXPECT_EQ(shifter.process(0.75f), 0.0f);
    EXPECT_EQ(shifter.inputWrite, 0);
    EXPECT_EQ(shifter.hopCounter, 0);
    EXPECT_EQ(shifter.outputAvailable, 0);
    EXPECT_TRUE(shifter.inputRing.empty());
}

TEST_F(PreparedShifter, PrepareSizesAndFillsEverything)
{
    // The FFT size matches the frame; the envelope starts at 1 in every bin, and prefixSum holds
    // one entry more than the bins.
    EXPECT_EQ(shifter.fft.fftSize, 1024);
    EXPECT_EQ(shifter.overlapNorm, 0.33333334f);
    for (const auto* ring : {&shifter.inputRing, &shifter.accumulator, &shifter.outputRing, &shifter.frameBuffer})
        EXPECT_EQ(*ring, std::vector<float>(1024, 0.0f));
    for (const auto* bins : {&shifter.spectrumRe, &shifter.spectrumIm, &shifter.envelopeHistory, &shifter.magnitude})
        EXPECT_EQ(*bins, std::vector<float>(binCount, 0.0f));
    EXPECT_EQ(shifter.envelope, std::vector<float>(binCount, 1.0f));
    EXPECT_EQ(shifter.prefixSum, std::vector<float>(binCount + 1, 0.0f));
}

TEST_F(PreparedShifter, WindowIsPeriodicHann)
{
    const auto& window = shifter.window;
    ASSERT_EQ(window.size(), 1024u);
    // Periodic Hann, 0.5 − 0.5·cos(2πj/1024): 0 at j = 0, 0.5 at the quarter points, 1 at 512.
    // window[1] = 0.5·(1 − cos(2π/1024)) ≈ 9.4175e-6, and window[1023] equals window[1] because
    // the period is 1024.
    EXPECT_EQ(window[0], 0.0f);
    EXPECT_EQ(window[256], 0.5f);
    EXPECT_EQ(window[768], 0.5f);
    EXPECT_EQ(window[512], 1.0f);
    EXPECT_EQ(window[1023], window[1]);
    EXPECT_NEAR(window[1], 9.4175e-6f, 1e-9f);
    for (std::size_t j = 1; j < 512; ++j)
        EXPECT_NEAR(window[j], window[1024 - j], 1e-6f) << "symmetric about 512 at " << j;
}

TEST_F(PreparedShifter, SetRatioClamps)
{
    struct Case
    {
        float requested;
        float stored;
    };
    // Limits are 0.5 and 2: infinity stores 2, −1 and 0.25 store 0.5, and values inside, such as
    // 1.05, are stored exactly.
    for (const Case c : {Case{3.0f, 2.0f}, Case{0.25f, 0.5f}, Case{2.0f, 2.0f}, Case{0.5f, 0.5f}, Case{1.05f, 1.05f},
                         Case{0.96f, 0.96f}, Case{1.08f, 1.08f}, Case{0.93f, 0.93f},
                         Case{std::numeric_limits<float>::infinity(), 2.0f}, Case{-1.0f, 0.5f}})
    {
        shifter.setRatio(c.requested);
        EXPECT_EQ(shifter.formantRatio, c.stored) << "requested " << c.requested;
    }
}

TEST_F(PreparedShifter, SetRatioIgnoresNaN)
{
    shifter.setRatio(1.08f);
    // NaN leaves the previous 1.08 in place instead of being clamped.
    shifter.setRatio(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(shifter.formantRatio, 1.08f);
}

TEST_F(PreparedShifter, OutputStartsWithTheFirstFrameAtZero)
{
    const std::vector<float> input = noise(128, 1);
    // The first 127 calls only fill the input ring, so each output is 0 and nothing is available.
    for (int32_t call = 1; call <= 127; ++call)
        EXPECT_EQ(shifter.process(input[static_cast<std::size_t>(call - 1)]), 0.0f) << "call " << call;
    EXPECT_EQ(shifter.outputAvailable, 0);

    // Call 128 runs the first frame; its first finished sample is weighted by window[0] = 0.
    EXPECT_EQ(shifter.process(input[127]), 0.0f);
    // The frame yields 128 samples and call 128 takes the first, leaving 127; this first frame
    // also marks the envelope valid.
    EXPECT_EQ(shifter.outputAvailable, 127);
    EXPECT_TRUE(shifter.envelopeValid);
}

TEST_F(PreparedShifter, CountersKeepTheirInvariants)
{
    const std::vector<float> input = noise(3000, 2);
    for (int32_t call = 1; call <= 3000; ++call)
    {
        shifter.process(input[static_cast<std::size_t>(call - 1)]);
        // After call c: hopCounter = c mod 128 and inputWrite = c mod 1024. From the first frame
        // on, outputAvailable = 127 − hopCounter: 127 right after a frame, 0 just before the next.
        ASSERT_EQ(shifter.hopCounter, call % hopSize) << "call " << call;
        ASSERT_EQ(shifter.inputWrite, call % frameSize) << "call " << call;
        ASSERT_EQ(shifter.outputAvailable, call < hopSize ? 0 : 127 - shifter.hopCounter) << "call " << call;
        // Adding 2 × frameSize keeps the left operand non-negative for indices in 0..1023, since
        // C++ % keeps the dividend's sign; the check is outputWrite − outputRead ≡ outputAvailable
        // mod 1024.
        ASSERT_EQ((shifter.outputWrite - shifter.outputRead - shifter.outputAvailable + 2 * frameSize) % frameSize, 0)
            << "call " << call;
    }
}

TEST_F(PreparedShifter, AtRatioOneOutputIsInputDelayed1023Samples)
{
    constexpr int32_t length = 12000;
    std::vector<float> input(length);
    std::vector<float> output(length);
    for (int32_t n = 0; n < length; ++n)
    {
        input[static_cast<std::size_t>(n)] = sumOfSines(n);
        output[static_cast<std::size_t>(n)] = shifter.process(input[static_cast<std::size_t>(n)]);
    }

    // Compare once eight frames overlap on every sample of the window.
    const auto worstError = [&](int32_t delay) {
        double worst = 0.0;
        // Starts at 2 × 1024 + delay, 3071 for delay 1023, past the frames that start from zeroed
        // rings.
        for (int32_t n = 2 * frameSize + delay; n < length; ++n)
            worst = std::max(worst, std::fabs(static_cast<double>(output[static_cast<std::size_t>(n)])
                                              - input[static_cast<std::size_t>(n - delay)]));
        return worst;
    };
    // Error below 1e-5 at 1023 but above 0.1 at 1022 and 1024 pins the latency to exactly 1023
    // samples.
    EXPECT_LT(worstError(1023), 1e-5);
    EXPECT_GT(worstError(1022), 0.1);
    EXPECT_GT(worstError(1024), 0.1);
}

TEST_F(PreparedShifter, LongRenderIsBitExact)
{
    // Pins every float operation's order and precision: a change of compiler
    // flags (contraction into FMA, fast-math) or of the arithmetic's order
    // shows up here. The input comes from an integer generator so that it is
    // the same with every standard library.
    shifter.setRatio(0.93f);
    uint32_t state = 12345u;
    uint64_t hash = 14695981039346656037ull;  // FNV-1a over the output's bits
    for (int32_t call = 0; call < 20000; ++call)
    {
        // Linear congruential step modulo 2^32; the top 24 bits, scaled by 2 / 2^24 and offset by
        // −1, give x in [−1, 1).
        state = state * 1664525u + 1013904223u;
        const float x = static_cast<float>(state >> 8) * (2.0f / 16777216.0f) - 1.0f;
        const float y = shifter.process(x);
        uint32_t bits = 0;
        std::memcpy(&bits, &y, sizeof bits);
        // Each output's 32-bit pattern is xored in and then multiplied, so the hash depends on
        // every bit of every output in order.
        hash = (hash ^ bits) * 1099511628211ull;
    }
    // The expected value holds only for ratio 0.93, 20000 calls and this exact input sequence.
    EXPECT_EQ(hash, 1048300258137598276ull);
}

TEST_F(PreparedShifter, SilenceGivesExactSilence)
{
    shifter.setRatio(0.93f);
    for (int32_t call = 0; call < 4000; ++call)
        ASSERT_EQ(shifter.process(0.0f), 0.0f) << "call " << call;
    // The envelope, set to 1 by prepare, must end exactly 0, just as every output must be exactly
    // 0 and not merely small.
    EXPECT_EQ(shifter.envelope, std::vector<float>(binCount, 0.0f));
}

TEST_F(PreparedShifter, FirstFrameTakesBoxAveragesAsTheyAre)
{
    // One hop of input runs exactly the first frame, whose envelope is the box average itself,
    // with no mixing.
    feedNoise(hopSize, 3);

    // Span 9 at both ends, 16 at bin 505, 17 inside. A wrong span moves an
    // average by a whole bin's share (a few percent); the tolerance covers
    // the rounding of the float running sums.
    const double tolerance = runningSumTolerance();
    for (int32_t k = 0; k < FormantShifter::binCount; ++k)
    {
        const double expected = boxAverage(shifter.magnitude, k);
        EXPECT_NEAR(shifter.envelope[static_cast<std::size_t>(k)], expected, tolerance) << "bin " << k;
        // envelopeHistory must hold the same values as the envelope after this frame.
        EXPECT_EQ(shifter.envelopeHistory[static_cast<std::size_t>(k)], shifter.envelope[static_cast<std::size_t>(k)]);
    }
}

TEST_F(PreparedShifter, LaterFramesAverageWithThePreviousEnvelope)
{
    feedNoise(hopSize, 4);
    const std::vector<float> previous = shifter.envelope;
    feedNoise(hopSize, 5);

    for (int32_t k = 0; k < FormantShifter::binCount; ++k)
    {
        const std::size_t bin = static_cast<std::size_t>(k);
        // Each later frame is an equal mix: 0.5 × previous envelope + 0.5 × this frame's box
        // average; 4 and 6 give 5.
        const double expected = 0.5 * previous[bin] + 0.5 * boxAverage(shifter.magnitude, k);
        EXPECT_NEAR(shifter.envelope[bin], expected, runningSumTolerance()) << "bin " << k;
    }
}

TEST_F(PreparedShifter, NonFiniteInputLastsUntilThePreparation)
{
    feedNoise(500, 6);
    // A single NaN at call 501 must still show in the output 2000 calls later, beyond a whole
    // 1024-sample frame; only prepare clears it.
    shifter.process(std::numeric_limits<float>::quiet_NaN());
    feedNoise(2000, 7);
    EXPECT_TRUE(std::isnan(shifter.process(0.5f)));

    // prepare clears the rings and the envelope, after which silence again gives exact zeros.
    shifter.prepare(48000.0);
    for (int32_t call = 0; call < 2000; ++call)
        ASSERT_EQ(shifter.process(0.0f), 0.0f) << "call " << call;
}

TEST_F(PreparedShifter, SecondPrepareGivesTheSameStateWithoutAllocating)
{
    shifter.setRatio(1.08f);
    feedNoise(1000, 8);
    const std::vector<const void*> storage = storageOf(shifter);

    // Preparing at 44100 after 48000 still matches a fresh 48000 preparation, so none of these
    // compared arrays depends on the rate; formantRatio carries over.
    shifter.prepare(44100.0);

    FormantShifter fresh;
    fresh.prepare(48000.0);
    EXPECT_EQ(shifter.formantRatio, 1.08f);
    EXPECT_EQ(shifter.window, fresh.window);
    EXPECT_EQ(shifter.overlapNorm, 0.33333334f);
    EXPECT_EQ(shifter.inputRing, fresh.inputRing);
    EXPECT_EQ(shifter.accumulator, fresh.accumulator);
    EXPECT_EQ(shifter.outputRing, fresh.outputRing);
    EXPECT_EQ(shifter.frameBuffer, fresh.frameBuffer);
    EXPECT_EQ(shifter.spectrumRe, fresh.spectrumRe);
    EXPECT_EQ(shifter.envelope, fresh.envelope);
    EXPECT_EQ(shifter.envelopeHistory, fresh.envelopeHistory);
    EXPECT_EQ(shifter.prefixSum, fresh.prefixSum);
    EXPECT_FALSE(shifter.envelopeValid);
    EXPECT_EQ(shifter.inputWrite, 0);
    EXPECT_EQ(shifter.hopCounter, 0);
    EXPECT_EQ(shifter.outputRead, 0);
    EXPECT_EQ(shifter.outputWrite, 0);
    EXPECT_EQ(shifter.outputAvailable, 0);

    // Same pointers for every array: the second prepare refills in place without allocating.
    EXPECT_EQ(storageOf(shifter), storage);
}

// Warp and gain on a hand-made envelope: envelope[k] = 1000 + k keeps every
// warped gain inside 0.5..2 and makes each envelope value distinguishable.
class FormantGains : public PreparedShifter
{
protected:
    void SetUp() override
    {
        PreparedShifter::SetUp();
        for (std::size_t k = 0; k < binCount; ++k)
        {
            // A spectrum of 1 − i in every bin makes the scaled real part equal the gain itself
            // and the imaginary part its negative.
            shifter.envelope[k] = 1000.0f + static_cast<float>(k);
            shifter.spectrumRe[k] = 1.0f;
            shifter.spectrumIm[k] = -1.0f;
        }
    }

    // The gain that bin k would get from the envelope read at 'position'.
    double gainFromPosition(int32_t k, double position) const
    {
        const auto& envelope = shifter.envelope;
        double warped;
        // Positions at or past 512 read the last envelope value; otherwise interpolate linearly,
        // so 1.5 mixes envelope[1] = 1001 and envelope[2] = 1002 into 1001.5.
        if (position >= 512.0)
        {
            warped = envelope[512];
        }
        else
        {
            const std::size_t below = static_cast<std::size_t>(position);
            const double fraction = position - static_cast<double>(below);
            warped = (1.0 - fraction) * envelope[below] + fraction * envelope[below + 1];
        }
        // Leaves out the 1e-6 the shifter adds to the divisor; with envelope values of 1000 or
        // more, that changes the gain by about 1e-9 relative, far inside the test's tolerance.
        return warped / envelope[static_cast<std::size_t>(k)];
    }
};

struct WarpCase
{
    float ratio;
    int32_t bin;
    double position;  // where bin reads the envelope; 512 and above means envelope[512]
};

std::ostream& operator<<(std::ostream& stream, const WarpCase& c)
{
    return stream << "ratio " << c.ratio << ", bin " << c.bin << ", position " << c.position;
}

// Joins the hand-made envelope fixture with a WarpCase parameter.
class FormantWarp : public FormantGains, public testing::WithParamInterface<WarpCase>
{
};

TEST_P(FormantWarp, BinReadsTheEnvelopeAtItsStretchedPosition)
{
    const WarpCase c = GetParam();
    // Bin k reads the envelope at k / ratio; bin 3 at ratio 2 reads position 1.5, expecting 1001.5
    // / 1003 ≈ 0.9985.
    shifter.setRatio(c.ratio);
    shifter.applyFormantGains();

    const std::size_t bin = static_cast<std::size_t>(c.bin);
    const double expected = gainFromPosition(c.bin, c.position);
    // Tolerance is 1e-6 of the expected gain, relative, since gains lie near 1.
    EXPECT_NEAR(shifter.spectrumRe[bin], expected, 1e-6 * expected);
    EXPECT_EQ(shifter.spectrumIm[bin], -shifter.spectrumRe[bin]);
}

INSTANTIATE_TEST_SUITE_P(
    EdgePositions, FormantWarp,
    testing::Values(WarpCase{1.0f, 0, 0.0}, WarpCase{1.0f, 300, 300.0}, WarpCase{1.0f, 512, 512.0},
                    WarpCase{2.0f, 3, 1.5}, WarpCase{2.0f, 512, 256.0},        // every bin interpolated
                    WarpCase{0.5f, 255, 510.0}, WarpCase{0.5f, 256, 512.0},    // bin 255 reads 510 exactly
                    WarpCase{0.5f, 400, 800.0}, WarpCase{0.5f, 512, 1024.0},
                    WarpCase{0.93f, 476, 476.0 / 0.93f},                      // between 511 and 512
                    WarpCase{0.93f, 477, 477.0 / 0.93f},
                    WarpCase{0.96f, 491, 491.0 / 0.96f}, WarpCase{0.96f, 492, 492.0 / 0.96f},
                    WarpCase{1.05f, 512, 512.0 / 1.05f}, WarpCase{1.08f, 512, 512.0 / 1.08f}));

// The float quotients the cases rely on: 476 / 0.93 ≈ 511.8 takes the interpolating branch, 477 /
// 0.93 ≈ 512.9 the clamped one, and 491 / 0.96 ≈ 511.5 against 492 / 0.96 = 512.5 does the same at
// 0.96.
TEST_F(FormantGains, WarpedPositionsAtTheTopOfTheRange)
{
    // 0.93 places bin 476 strictly between bins 511 and 512.
    EXPECT_GT(476.0f / 0.93f, 511.0f);
    EXPECT_LT(476.0f / 0.93f, 512.0f);
    EXPECT_GE(477.0f / 0.93f, 512.0f);
    EXPECT_LT(491.0f / 0.96f, 512.0f);
    EXPECT_GE(492.0f / 0.96f, 512.0f);
}

TEST_F(FormantGains, BinsAtAndBeyondNyquistPositionAllTakeTheLastEnvelopeValue)
{
    // At ratio 0.5, bin 256 already reads position 512, so bins 256 to 512 each divide
    // envelope[512] by their own envelope plus 1e-6f; exact equality holds because the test
    // repeats that float expression.
    shifter.setRatio(0.5f);
    shifter.applyFormantGains();
    for (std::size_t k = 256; k < binCount; ++k)
        EXPECT_EQ(shifter.spectrumRe[k], shifter.envelope[512] / (shifter.envelope[k] + 1e-6f)) << "bin " << k;
}

TEST_F(FormantGains, GainIsHeldWithinHalfAndDouble)
{
    // At ratio 2 bin k reads envelope[k / 2].
    shifter.setRatio(2.0f);
    shifter.envelope[100] = 10.0f;   // read by bin 200, against envelope[200] = 1
    shifter.envelope[200] = 1.0f;
    shifter.envelope[150] = 1.0f;    // read by bin 300, against envelope[300] = 10
    shifter.envelope[300] = 10.0f;
    shifter.envelope[0] = 0.0f;      // silent bin 0 reads itself: 0 / 1e-6
    shifter.spectrumRe[0] = 3.0f;
    shifter.spectrumIm[0] = 0.25f;
    shifter.spectrumRe[512] = -3.0f;
    shifter.spectrumIm[512] = 0.5f;
    shifter.envelope[256] = 100000.0f;  // read by bin 512

    shifter.applyFormantGains();

    // Bin 200: 10 / 1 clamps to 2. Bin 300: 1 / 10 clamps to 0.5. Bin 0: 0 / 1e-6 = 0 clamps to
    // 0.5. Bin 512: 100000 / 1512 ≈ 66 clamps to 2. The gain scales real and imaginary parts
    // alike.
    EXPECT_EQ(shifter.spectrumRe[200], 2.0f);
    EXPECT_EQ(shifter.spectrumIm[200], -2.0f);
    EXPECT_EQ(shifter.spectrumRe[300], 0.5f);
    EXPECT_EQ(shifter.spectrumIm[300], -0.5f);
    EXPECT_EQ(shifter.spectrumRe[0], 1.5f);
    EXPECT_EQ(shifter.spectrumIm[0], 0.125f);
    EXPECT_EQ(shifter.spectrumRe[512], -6.0f);
    EXPECT_EQ(shifter.spectrumIm[512], 1.0f);
}
