/*
 * Checks a first-order high-shelf filter: its coefficient design at 44100 Hz with a 5000 Hz
 * corner, its behaviour on test signals, and how its corner is limited near half the rate.
 * makeShelf sets sample rate, then frequency, then gain, and the tests read the public
 * coefficients b0, b1, a1 and the memory x1, y1 straight from the object. The helpers evaluate the
 * one-pole, one-zero transfer function at z = 1 and z = -1 and recover tan(pi f / fs) from the
 * design, so results are checked against formulas as well as stored numbers.
 */
#include "DesignLimitCase.h"
#include "HighShelfFilter.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

namespace
{
// Every filter under test comes from here, so sample rate, corner and gain are always set in this
// order.
HighShelfFilter makeShelf(double sampleRate, float hz, float db)
{
    HighShelfFilter shelf;
    shelf.setSampleRate(sampleRate);
    shelf.setFrequency(hz);
    shelf.setGainDb(db);
    return shelf;
}

// Responses of (b0 + b1 z^-1) / (1 + a1 z^-1) at 0 Hz (z = 1) and half the rate (z = -1).
double gainAtZero(const HighShelfFilter& f) { return (double(f.b0) + f.b1) / (1.0 + f.a1); }
// At z = -1 the z^-1 terms change sign; for the 2 dB design (1.188713 + 0.6463765) / (1 +
// 0.4576634) ≈ 1.258925, which is 10^(2 / 20).
double gainAtHalfRate(const HighShelfFilter& f) { return (double(f.b0) - f.b1) / (1.0 - f.a1); }

// The prewarped corner t = tan(pi f / fs) read back from the design: the boost
// has its pole at the corner (a1 = (t - 1) / (t + 1)), the cut its zero
// (b1 / b0 = (t - 1) / (t + 1)).
double cornerTangent(const HighShelfFilter& f)
{
    // r is the pole coefficient for a boost and the zero ratio for a cut; the test on gainDb sends
    // 0 dB down the boost branch.
    const double r = f.gainDb >= 0.0f ? double(f.a1) : double(f.b1) / f.b0;
    // Inverts r = (t - 1) / (t + 1): with r = -0.4576634, (1 - 0.4576634) / (1 + 0.4576634) ≈
    // 0.3720589, which is tan(pi * 5000 / 44100).
    return (1.0 + r) / (1.0 - r);
}

// "Plus2_5" for 2.5, "Minus2_5" for -2.5.
std::string signedName(double value)
{
    // std::to_string prints six decimals, so 2.5 becomes "2.500000" before the zeros are stripped;
    // the sign is added separately from the absolute value.
    std::string text = std::to_string(std::fabs(value));
    text.erase(text.find_last_not_of('0') + 1);
    // For a whole number such as 2.0 the strip leaves "2.", and the bare point is dropped.
    if (text.back() == '.')
        text.pop_back();
    // googletest names may only hold letters, digits and underscores, so a remaining point becomes
    // an underscore.
    for (char& ch : text)
        if (ch == '.')
            ch = '_';
    return (value < 0.0 ? "Minus" : "Plus") + text;
}
} // namespace

// One row of the design table: linearGain is the expected gain at half the rate, 10^(gainDb / 20),
// and b0, b1, a1 the expected coefficients.
struct ShelfDesignCase
{
    float gainDb;
    double linearGain, b0, b1, a1;
};

// Lets googletest print a failing case as its gain in dB instead of raw bytes.
void PrintTo(const ShelfDesignCase& c, std::ostream* os) { *os << c.gainDb << " dB"; }

class HighShelfDesign : public ::testing::TestWithParam<ShelfDesignCase>
{
};

TEST_P(HighShelfDesign, CoefficientsAt44100HzWithCornerAt5000Hz)
{
    const ShelfDesignCase c = GetParam();
    const HighShelfFilter shelf = makeShelf(44100.0, 5000.0f, c.gainDb);

    EXPECT_NEAR(shelf.b0, c.b0, 2e-6);
    EXPECT_NEAR(shelf.b1, c.b1, 2e-6);
    EXPECT_NEAR(shelf.a1, c.a1, 2e-6);
    // Both cases must read back the same corner tangent, since only the gain differs between them.
    EXPECT_NEAR(cornerTangent(shelf), 0.3720589, 1e-6);
    // The shelf leaves 0 Hz at unity whatever the gain; only the half-rate gain follows the case.
    EXPECT_NEAR(gainAtZero(shelf), 1.0, 1e-6);
    EXPECT_NEAR(gainAtHalfRate(shelf), c.linearGain, 1e-6);
}

// The name generator gives Plus2Db and Minus2_5Db.
INSTANTIATE_TEST_SUITE_P(BoostAndCut, HighShelfDesign,
                         ::testing::Values(ShelfDesignCase{2.0f, 1.258925, 1.188713, -0.6463765, -0.4576634},
                                           ShelfDesignCase{-2.5f, 0.7498942, 0.8044528, -0.3681686, -0.5637158}),
                         [](const auto& info) { return signedName(info.param.gainDb) + "Db"; });

TEST(HighShelfFilter, StartsAsAPassThrough)
{
    HighShelfFilter shelf;
    for (float x : noise(64, 1))
        EXPECT_EQ(shelf.process(x), x);
}

TEST(HighShelfFilter, ZeroDbPassesTheInput)
{
    HighShelfFilter shelf = makeShelf(44100.0, 5000.0f, 0.0f);
    EXPECT_EQ(shelf.b0, 1.0f);
    // With b0 of 1 and b1 equal to a1, numerator and denominator match, so the transfer function
    // is exactly 1.
    EXPECT_EQ(shelf.b1, shelf.a1);

    for (float x : noise(44100, 2))
        ASSERT_NEAR(shelf.process(x), x, 1e-6f);
}

TEST(HighShelfFilter, BoostFollowedByTheSameCutReturnsTheInput)
{
    for (float db : {1.5f, 2.0f, 2.5f, 6.0f})
    {
        SCOPED_TRACE(db);
        HighShelfFilter boost = makeShelf(44100.0, 5000.0f, db);
        // The cut's zero sits where the boost's pole is (cornerTangent reads both as (t - 1) / (t
        // + 1)), so the cascade should return the input within float rounding.
        HighShelfFilter cut = makeShelf(44100.0, 5000.0f, -db);
        for (float x : noise(44100, 3))
            ASSERT_NEAR(cut.process(boost.process(x)), x, 1e-5f);
    }
}

TEST(HighShelfFilter, SettlesToUnityForConstantAndToLinearGainForAlternatingInput)
{
    for (float db : {2.0f, -2.5f, 1.5f, -1.5f})
    {
        SCOPED_TRACE(db);
        const float linearGain = std::pow(10.0f, db / 20.0f);

        HighShelfFilter constant = makeShelf(44100.0, 5000.0f, db);
        HighShelfFilter alternating = makeShelf(44100.0, 5000.0f, db);
        float yConstant = 0.0f;
        float yAlternating = 0.0f;
        for (int i = 0; i < 1000; ++i)
        {
            yConstant = constant.process(0.5f);
            // The alternating input is +1 at even i, and the half-rate response is the positive
            // linearGain, so the last output settles near -linearGain.
            yAlternating = alternating.process(i % 2 == 0 ? 1.0f : -1.0f);
        }
        EXPECT_NEAR(yConstant, 0.5f, 1e-6f);
        EXPECT_NEAR(yAlternating, -linearGain, 1e-5f); // i = 999 fed -1
    }
}

TEST(HighShelfFilter, SettersKeepTheFilterMemory)
{
    HighShelfFilter shelf = makeShelf(44100.0, 5000.0f, 2.0f);
    for (float x : noise(100, 4))
        shelf.process(x);
    // Snapshot of the memory; the setters below must redesign the coefficients without clearing
    // it.
    const float x1 = shelf.x1;
    const float y1 = shelf.y1;

    shelf.setSampleRate(48000.0);
    shelf.setFrequency(4000.0f);
    shelf.setGainDb(-1.5f);

    EXPECT_EQ(shelf.x1, x1);
    EXPECT_EQ(shelf.y1, y1);
    EXPECT_EQ(shelf.sampleRate, 48000.0);
    EXPECT_EQ(shelf.freqHz, 4000.0f);
    EXPECT_EQ(shelf.gainDb, -1.5f);
}

// A corner at or past half the sample rate is designed at 0.49 times the rate,
// while the stored frequency keeps what was set; just below half the rate the
// design is untouched.
class HighShelfLimit : public ::testing::TestWithParam<DesignLimitCase>
{
};

TEST_P(HighShelfLimit, CornerAtOrAboveHalfTheRate)
{
    const DesignLimitCase c = GetParam();
    for (float db : {2.0f, -2.5f})
    {
        SCOPED_TRACE(db);
        const HighShelfFilter shelf = makeShelf(c.sampleRate, c.hz, db);
        // A reference designed directly at 0.49 times the rate, 10804.5 Hz for 22050 Hz.
        const HighShelfFilter limit = makeShelf(c.sampleRate, float(0.49 * c.sampleRate), db);
        EXPECT_EQ(shelf.freqHz, c.hz);
        // 11025 Hz at 22050 Hz is exactly half the rate and must match the reference; 11024 Hz
        // must not.
        EXPECT_EQ(shelf.b0 == limit.b0 && shelf.b1 == limit.b1 && shelf.a1 == limit.a1, c.limited);
        EXPECT_LT(std::fabs(shelf.a1), 1.0f); // the pole stays inside the unit circle
    }
}

INSTANTIATE_TEST_SUITE_P(Corners, HighShelfLimit,
                         ::testing::Values(DesignLimitCase{22050.0, 15000.0f, true},
                                           DesignLimitCase{22050.0, 11025.0f, true},
                                           DesignLimitCase{22050.0, 11024.0f, false},
                                           DesignLimitCase{8000.0, 5000.0f, true},
                                           DesignLimitCase{44100.0, 22050.0f, true},
                                           DesignLimitCase{44100.0, 5000.0f, false}),
                         [](const auto& info) { return designLimitName("Corner", info.param); });

TEST(HighShelfFilter, CornerAboveHalfTheRateStaysBounded)
{
    for (float db : {2.0f, -2.5f})
    {
        SCOPED_TRACE(db);
        HighShelfFilter shelf = makeShelf(22050.0, 15000.0f, db);
        float peak = 0.0f;
        // The helper fills peak from 22050 * 4 samples, four seconds at this rate; the output must
        // stay below 4.
        ASSERT_NO_FATAL_FAILURE(feedNoiseWithImpulses(shelf, 22050 * 4, 5, peak));
        EXPECT_LT(peak, 4.0f);
    }
}
