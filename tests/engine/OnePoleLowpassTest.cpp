#include "DesignLimitCase.h"
#include "OnePoleLowpass.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

namespace
{
OnePoleLowpass makeLowpass(double sampleRate, float hz)
{
    OnePoleLowpass lowpass;
    lowpass.setSampleRate(sampleRate);
    lowpass.setCutoff(hz);
    return lowpass;
}
} // namespace

struct LowpassDesignCase
{
    float hz;
    double t, g, a;
    double dcGainTolerance;
};

void PrintTo(const LowpassDesignCase& c, std::ostream* os) { *os << c.hz << " Hz"; }

class OnePoleLowpassDesign : public ::testing::TestWithParam<LowpassDesignCase>
{
};

TEST_P(OnePoleLowpassDesign, CoefficientsAt44100Hz)
{
    const LowpassDesignCase c = GetParam();
    const OnePoleLowpass lowpass = makeLowpass(44100.0, c.hz);

    EXPECT_NEAR(lowpass.g, c.g, std::fabs(c.g) * 2e-6);
    EXPECT_NEAR(lowpass.a, c.a, 2e-6);
    // g = t / (t + 1) and a = (1 - t) / (t + 1), so t = g / (g + a).
    EXPECT_NEAR(double(lowpass.g) / (double(lowpass.g) + lowpass.a), c.t, c.t * 2e-6);
    // Unity gain at 0 Hz, 2 g / (1 - a), up to the rounding of the float
    // coefficients: for the 6 Hz smoother 1 - a is about 8.5e-4, so the
    // rounding of a alone moves the gain by about 1e-4.
    EXPECT_NEAR(2.0 * lowpass.g / (1.0 - lowpass.a), 1.0, c.dcGainTolerance);
}

// The 6 Hz noise smoother and a tone filter above a quarter of the rate
// (negative feedback coefficient).
INSTANTIATE_TEST_SUITE_P(SmootherAndTone, OnePoleLowpassDesign,
                         ::testing::Values(LowpassDesignCase{6.0f, 4.274276e-4, 4.27245e-4, 0.9991454, 2e-4},
                                           LowpassDesignCase{13000.0f, 1.329999, 0.5708153, -0.1416307, 1e-6}),
                         [](const auto& info) { return "Cutoff" + std::to_string(int(info.param.hz)) + "Hz"; });

TEST(OnePoleLowpass, ConstantSettlesAndAlternatingDecays)
{
    // The settled level is the constant up to the rounding of the float
    // coefficients, which matters most for the lowest cutoff (see above).
    struct Case
    {
        float hz;
        float tolerance;
    };
    for (const Case c : {Case{6.0f, 5e-5f}, Case{1000.0f, 1e-6f}, Case{8000.0f, 1e-6f}, Case{13000.0f, 1e-6f},
                         Case{15000.0f, 1e-6f}})
    {
        const float hz = c.hz;
        SCOPED_TRACE(hz);
        OnePoleLowpass constant = makeLowpass(44100.0, hz);
        OnePoleLowpass alternating = makeLowpass(44100.0, hz);
        float yConstant = 0.0f;
        float yAlternating = 0.0f;
        for (int i = 0; i < 44100 * 2; ++i)
        {
            yConstant = constant.process(0.25f);
            yAlternating = alternating.process(i % 2 == 0 ? 1.0f : -1.0f);
        }
        EXPECT_NEAR(yConstant, 0.25f, c.tolerance);
        EXPECT_LT(std::fabs(yAlternating), 1e-6f);
    }
}

TEST(OnePoleLowpass, FirstOutputAfterResetIsInputTimesG)
{
    OnePoleLowpass lowpass = makeLowpass(44100.0, 13000.0f);
    for (float x : noise(100, 1))
        lowpass.process(x);
    ASSERT_NE(lowpass.y1, 0.0f);

    lowpass.reset();
    EXPECT_EQ(lowpass.x1, 0.0f);
    EXPECT_EQ(lowpass.y1, 0.0f);
    EXPECT_EQ(lowpass.process(0.7f), 0.7f * lowpass.g);
}

TEST(OnePoleLowpass, SettersKeepTheFilterMemory)
{
    OnePoleLowpass lowpass = makeLowpass(44100.0, 13000.0f);
    for (float x : noise(100, 2))
        lowpass.process(x);
    const float x1 = lowpass.x1;
    const float y1 = lowpass.y1;

    lowpass.setSampleRate(96000.0);
    lowpass.setCutoff(6.0f);

    EXPECT_EQ(lowpass.x1, x1);
    EXPECT_EQ(lowpass.y1, y1);
    EXPECT_EQ(lowpass.sampleRate, 96000.0);
    EXPECT_EQ(lowpass.cutoffHz, 6.0f);
}

// A cutoff at or past half the sample rate is designed at 0.49 times the rate;
// the stored cutoff keeps what was set, and just below half the rate nothing
// changes. Without the limit, 15000 Hz at 22050 Hz would give a feedback
// coefficient near -3.9.
class OnePoleLowpassLimit : public ::testing::TestWithParam<DesignLimitCase>
{
};

TEST_P(OnePoleLowpassLimit, CutoffAtOrAboveHalfTheRate)
{
    const DesignLimitCase c = GetParam();
    const OnePoleLowpass lowpass = makeLowpass(c.sampleRate, c.hz);
    const OnePoleLowpass limit = makeLowpass(c.sampleRate, float(0.49 * c.sampleRate));
    EXPECT_EQ(lowpass.cutoffHz, c.hz);
    EXPECT_EQ(lowpass.g == limit.g && lowpass.a == limit.a, c.limited);
    EXPECT_LT(std::fabs(lowpass.a), 1.0f);
    EXPECT_GT(lowpass.g, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Cutoffs, OnePoleLowpassLimit,
                         ::testing::Values(DesignLimitCase{22050.0, 15000.0f, true},
                                           DesignLimitCase{22050.0, 13000.0f, true},
                                           DesignLimitCase{22050.0, 11025.0f, true},
                                           DesignLimitCase{22050.0, 11024.0f, false},
                                           DesignLimitCase{22050.0, 6.0f, false},
                                           DesignLimitCase{44100.0, 22050.0f, true}),
                         [](const auto& info) { return designLimitName("Cutoff", info.param); });

TEST(OnePoleLowpass, CutoffAboveHalfTheRateStaysBounded)
{
    OnePoleLowpass lowpass = makeLowpass(22050.0, 15000.0f);
    float peak = 0.0f;
    ASSERT_NO_FATAL_FAILURE(feedNoiseWithImpulses(lowpass, 22050 * 4, 3, peak));
    EXPECT_LT(peak, 2.0f);
}
