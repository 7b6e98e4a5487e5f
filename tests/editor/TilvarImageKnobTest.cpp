/*
 * Renders TilvarImageKnob into snapshots and checks them against knob.png and indicator.png from
 * disk: the face must appear unscaled at the top-left, and the indicator turned about the bounds'
 * centre by an angle set by the value. Pixels are sorted by their distance from the indicator's
 * centre line; those clear of it must equal the face exactly, and 18 sample texels along the bar
 * must match the indicator picture within a tolerance. Missing pictures and a NaN value are each
 * checked to draw only what remains.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

#include "EditorTestSupport.h"
#include "KnobRendering.h"
#include "TilvarImageKnob.h"

namespace
{
    // Pixels this far from the indicator's centre line show only the face (the bar is 7 wide).
    constexpr double clearOfIndicator = 6.0;
    // Resampling blends a texel with its neighbours, which share its colour across the bar's
    // length except near the colour boundary between columns 3 and 4.
    constexpr int indicatorTolerance = 24;

    // Range and step match the "Taste" parameter; dontSendNotification keeps the change from
    // reaching any listener before the snapshot.
    juce::Image renderKnob(TilvarImageKnob& knob, double taste)
    {
        knob.setRange(0.0, 100.0, 0.1);
        knob.setValue(taste, juce::dontSendNotification);
        return knob.createComponentSnapshot(knob.getLocalBounds());
    }

    // Columns 1 (ochre side) and 5 (brown side), along the bar, land where expected and show the
    // indicator's own colour there.
    void expectIndicatorAlongRay(const juce::Image& rendered, const juce::Image& indicator,
                                  double angleRadians, double centreX, double centreY, juce::Point<int> origin = {})
    {
        // Columns 1 and 5 lie on either side of the colour boundary between columns 3 and 4, and
        // rows 10 to 90 stay clear of the bar's ends, giving 18 samples per call.
        for (int column : { 1, 5 })
        {
            for (int row = 10; row <= 90; row += 10)
            {
                const auto p = origin + editor_test::indicatorTexelOnKnob(column, row, indicator.getWidth(),
                                                                          indicator.getHeight(), angleRadians,
                                                                          centreX, centreY);
                const juce::Colour expected = indicator.getPixelAt(column, row);
                const juce::Colour actual = rendered.getPixelAt(p.x, p.y);
                EXPECT_LE(editor_test::channelDistance(actual, expected), indicatorTolerance)
                    << "texel " << column << ", " << row << " at " << p.x << ", " << p.y << ": "
                    << editor_test::describe(actual) << " vs " << editor_test::describe(expected);
            }
        }
    }

    struct AngleCase
    {
        double taste;
        double angleRadians; // clockwise from straight up
    };

    void PrintTo(const AngleCase& c, std::ostream* os) { *os << "Taste " << c.taste << " -> " << c.angleRadians << " rad"; }

    class KnobIndicator : public testing::TestWithParam<AngleCase> {};
}

TEST(TilvarImageKnob, IsAVerticalDragRotaryWithoutTextBox)
{
    TilvarImageKnob knob;
    EXPECT_EQ(knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ(knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    ASSERT_TRUE(knob.knobImage.isValid());
    ASSERT_TRUE(knob.indicatorImage.isValid());
    // These sizes are what the geometry below relies on: a 100-pixel indicator pivoting at (100,
    // 100) on a 200-pixel face.
    EXPECT_EQ(knob.knobImage.getBounds(), juce::Rectangle<int>(0, 0, 200, 200));
    EXPECT_EQ(knob.indicatorImage.getBounds(), juce::Rectangle<int>(0, 0, 7, 100));
}

TEST_P(KnobIndicator, TurnsWithTheValueOverTheUnscaledFace)
{
    const auto& c = GetParam();
    TilvarImageKnob knob;
    knob.setBounds(0, 0, 200, 200);
    const juce::Image rendered = renderKnob(knob, c.taste);
    editor_test::saveArtefact(rendered, "knob-taste" + juce::String(c.taste) + ".png");
    const juce::Image face = editor_test::resourceImage("knob.png");
    const juce::Image indicator = editor_test::resourceImage("indicator.png");

    expectIndicatorAlongRay(rendered, indicator, c.angleRadians, 100.0, 100.0);

    int facePixels = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            if (editor_test::distanceFromIndicator(x, y, 100, c.angleRadians, 100.0, 100.0) > clearOfIndicator)
            {
                ++facePixels;
                ASSERT_EQ(rendered.getPixelAt(x, y), face.getPixelAt(x, y)) << x << ", " << y;
            }
    // The band within 6 pixels of the 100-pixel line covers about 1300 of the 40000 pixels, so
    // more than 35000 face pixels shows the comparison ran over nearly the whole face.
    EXPECT_GT(facePixels, 35000);
}

// The angle is linear over 270 degrees centred on straight up, (taste - 50) / 50 times 2.356194,
// so 45 gives -0.1 times 2.356194 = -0.2356194.
INSTANTIATE_TEST_SUITE_P(
    Values, KnobIndicator,
    testing::Values(AngleCase { 0.0, -2.356194 },   // down-left
                     AngleCase { 45.0, -0.2356194 }, // the default, 13.5 degrees left of up
                     AngleCase { 50.0, 0.0 },        // straight up
                     AngleCase { 100.0, 2.356194 }), // down-right
    [] (const testing::TestParamInfo<AngleCase>& testInfo) { return "Taste" + std::to_string(static_cast<int>(testInfo.param.taste)); });

TEST(TilvarImageKnob, FaceStaysUnscaledAndIndicatorTurnsAboutTheBoundsCentre)
{
    TilvarImageKnob knob;
    // At 241 by 220 the face must stay 200 by 200 at the top-left, not stretched, while the
    // indicator's pivot follows the bounds' centre.
    knob.setBounds(0, 0, 241, 220); // centre (120.5, 110)
    const juce::Image rendered = renderKnob(knob, 50.0);
    const juce::Image face = editor_test::resourceImage("knob.png");
    const juce::Image indicator = editor_test::resourceImage("indicator.png");

    expectIndicatorAlongRay(rendered, indicator, 0.0, 120.5, 110.0);

    for (int y = 0; y < rendered.getHeight(); ++y)
        for (int x = 0; x < rendered.getWidth(); ++x)
            if (editor_test::distanceFromIndicator(x, y, 100, 0.0, 120.5, 110.0) > clearOfIndicator)
            {
                // Inside the face's 200 by 200 corner each pixel must equal the face; outside it
                // nothing may be drawn apart from the indicator band skipped above.
                if (x < 200 && y < 200)
                {
                    ASSERT_EQ(rendered.getPixelAt(x, y), face.getPixelAt(x, y)) << x << ", " << y;
                }
                else
                {
                    ASSERT_EQ(rendered.getPixelAt(x, y).getAlpha(), 0) << x << ", " << y;
                }
            }
}

TEST(TilvarImageKnob, MissingPicturesAreSkipped)
{
    const juce::Image face = editor_test::resourceImage("knob.png");
    const juce::Image indicator = editor_test::resourceImage("indicator.png");

    {
        // No indicator: only the face, whatever the value.
        TilvarImageKnob knob;
        knob.setBounds(0, 0, 200, 200);
        // Value 100 turns the indicator furthest right; with indicatorImage empty the whole area
        // must still be the bare face.
        knob.indicatorImage = {};
        const juce::Image rendered = renderKnob(knob, 100.0);

        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                ASSERT_EQ(rendered.getPixelAt(x, y), face.getPixelAt(x, y)) << x << ", " << y;
    }
    {
        // No face: only the indicator, on a transparent ground.
        TilvarImageKnob knob;
        knob.setBounds(0, 0, 200, 200);
        knob.knobImage = {};
        const juce::Image rendered = renderKnob(knob, 50.0);

        // At value 50 the indicator points straight up from (100, 100), so these samples show it
        // is still drawn with no face beneath it.
        expectIndicatorAlongRay(rendered, indicator, 0.0, 100.0, 100.0);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
            {
                if (editor_test::distanceFromIndicator(x, y, 100, 0.0, 100.0, 100.0) > clearOfIndicator)
                {
                    ASSERT_EQ(rendered.getPixelAt(x, y).getAlpha(), 0) << x << ", " << y;
                }
            }
    }
}

namespace
{
    class KnobWithoutANumber : public testing::TestWithParam<double> {};
}

// A value that is not a number has no angle: the knob shows its face alone, as without an
// indicator picture, rather than a pointer turned by NaN.
TEST_P(KnobWithoutANumber, ShowsTheFaceWithoutTheIndicator)
{
    TilvarImageKnob knob;
    knob.setBounds(0, 0, 200, 200);
    knob.setRange(0.0, 100.0, 0.1);
    knob.setValue(GetParam(), juce::dontSendNotification);
    // Guards the premise: if setValue clamped NaN into the range, this test would check nothing
    // about painting a NaN value.
    ASSERT_TRUE(std::isnan(knob.getValue())) << knob.getValue();

    const juce::Image rendered = knob.createComponentSnapshot(knob.getLocalBounds());
    const juce::Image face = editor_test::resourceImage("knob.png");

    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ(rendered.getPixelAt(x, y), face.getPixelAt(x, y)) << x << ", " << y;
}

// Both signs of NaN are tried, and the cases are named by the sign bit.
INSTANTIATE_TEST_SUITE_P(Values, KnobWithoutANumber,
                          testing::Values(std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()),
                          [] (const testing::TestParamInfo<double>& testInfo) { return std::signbit(testInfo.param) ? "MinusNaN" : "NaN"; });
