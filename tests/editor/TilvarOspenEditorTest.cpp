#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "EditorTestSupport.h"
#include "KnobRendering.h"
#include "MessageDispatch.h"
#include "TasteParameter.h"
#include "TilvarOspenEditor.h"
#include "TilvarOspenProcessor.h"

namespace
{
    // The editor with its members opened up for inspection; built exactly like the real one.
    struct InspectableEditor : TilvarOspenEditor
    {
        using TilvarOspenEditor::TilvarOspenEditor;
        using TilvarOspenEditor::backgroundImage;
        using TilvarOspenEditor::doubledDisplay;
        using TilvarOspenEditor::knob;
    };

    const juce::Rectangle<int> knobArea { 400, 256, 200, 200 };
    const juce::Point<int> displayRestPosition { 735, 37 };

    class EditorTest : public testing::Test
    {
    protected:
        void setTaste(float taste) { ::setTaste(processor, taste); }
        float rawTaste() { return ::rawTaste(processor); }

        // The background picture with the knob face and the keyed display picture composited over
        // it as the editor should, through the same JUCE drawing into the same pixel format.
        static juce::Image expectedEditorImage(const juce::Image& keyed, juce::Point<int> picturePosition)
        {
            juce::Image expected(juce::Image::RGB, 1000, 651, true);
            juce::Graphics g(expected);
            g.drawImageAt(editor_test::resourceImage("background.png"), 0, 0);
            g.drawImageAt(editor_test::resourceImage("knob.png"), knobArea.getX(), knobArea.getY());
            g.drawImageAt(keyed, picturePosition.x, picturePosition.y);
            return expected;
        }

        // Number of pixels in area (editor coordinates) that differ between the two images.
        static int countDifferences(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
        {
            int differences = 0;
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                        ++differences;
            return differences;
        }

        TilvarOspenProcessor processor;
    };
}

TEST_F(EditorTest, ProcessorCreatesAFixedSizeOpaqueEditorWithItsLayout)
{
    std::unique_ptr<juce::AudioProcessorEditor> created(processor.createEditor());
    auto* editor = dynamic_cast<TilvarOspenEditor*>(created.get());
    ASSERT_NE(editor, nullptr);
    editor->setVisible(true); // as a host shows it; hit tests need a visible component

    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(0, 0, 1000, 651));
    EXPECT_FALSE(editor->isResizable());
    EXPECT_TRUE(editor->isOpaque());
    EXPECT_TRUE(editor->isTimerRunning());
    EXPECT_EQ(editor->getTimerInterval(), 33);

    // The knob first, then the display above it.
    ASSERT_EQ(editor->getNumChildComponents(), 2);
    auto* knob = dynamic_cast<TilvarImageKnob*>(editor->getChildComponent(0));
    auto* display = dynamic_cast<DoubledImageDisplay*>(editor->getChildComponent(1));
    ASSERT_NE(knob, nullptr);
    ASSERT_NE(display, nullptr);
    EXPECT_TRUE(knob->isVisible());
    EXPECT_TRUE(display->isVisible());
    EXPECT_EQ(knob->getBounds(), knobArea);
    EXPECT_EQ(display->getBounds(), juce::Rectangle<int>(731, 33, 220 + 15, 178 + 8));
    EXPECT_EQ(display->amount, 0.0f);

    // Clicks on the display go to the editor beneath it; clicks on the knob reach the knob.
    EXPECT_EQ(editor->getComponentAt(840, 120), editor);
    EXPECT_EQ(editor->getComponentAt(500, 356), knob);
}

TEST_F(EditorTest, ShowsTheBackgroundPixelForPixelWithKnobAndDisplayAtRest)
{
    InspectableEditor editor(processor);
    const juce::Image rendered = editor.createComponentSnapshot(editor.getLocalBounds());
    const juce::Image expected = expectedEditorImage(editor.doubledDisplay.keyedImage, displayRestPosition);
    const juce::Image background = editor_test::resourceImage("background.png");
    editor_test::saveArtefact(rendered, "editor-taste45-at-rest.png");

    ASSERT_EQ(rendered.getBounds(), background.getBounds());

    const auto displayArea = editor.doubledDisplay.getBounds();
    const double angle = -0.2356194; // "Taste" at its default 45
    int backgroundPixels = 0;

    for (int y = 0; y < 651; ++y)
    {
        for (int x = 0; x < 1000; ++x)
        {
            if (knobArea.contains(x, y) || displayArea.contains(x, y))
            {
                // Everything but the indicator: the face and the picture composited at rest.
                if (editor_test::distanceFromIndicator(x - 400, y - 256, 100, angle, 100.0, 100.0) > 6.0)
                {
                    ASSERT_EQ(rendered.getPixelAt(x, y), expected.getPixelAt(x, y)) << x << ", " << y;
                }
            }
            else
            {
                ++backgroundPixels;
                ASSERT_EQ(rendered.getPixelAt(x, y), background.getPixelAt(x, y)) << x << ", " << y;
            }
        }
    }
    EXPECT_EQ(backgroundPixels, 1000 * 651 - 200 * 200 - 235 * 186);

    // The indicator turned to the default value, in the knob's area.
    const juce::Image indicator = editor_test::resourceImage("indicator.png");
    for (int row = 10; row <= 90; row += 20)
    {
        const auto p = knobArea.getPosition() + editor_test::indicatorTexelOnKnob(1, row, 7, 100, angle, 100.0, 100.0);
        EXPECT_LE(editor_test::channelDistance(rendered.getPixelAt(p.x, p.y), indicator.getPixelAt(1, row)), 24)
            << p.x << ", " << p.y;
    }
}

namespace
{
    struct SlideCase
    {
        float amount;
        int pictureX; // editor coordinates
    };

    void PrintTo(const SlideCase& c, std::ostream* os) { *os << "amount " << c.amount << " -> x " << c.pictureX; }

    class EditorDisplaySlide : public EditorTest, public testing::WithParamInterface<SlideCase> {};
}

TEST_P(EditorDisplaySlide, PictureSitsOverTheBackgroundFigureAndSlidesRight)
{
    InspectableEditor editor(processor);
    editor.doubledDisplay.amount = GetParam().amount;

    const juce::Image rendered = editor.createComponentSnapshot(editor.getLocalBounds());
    editor_test::saveArtefact(rendered, "editor-display-amount" + juce::String(GetParam().amount, 1) + ".png");
    const auto& keyed = editor.doubledDisplay.keyedImage;
    const auto area = editor.doubledDisplay.getBounds();

    EXPECT_EQ(countDifferences(rendered, expectedEditorImage(keyed, { GetParam().pictureX, 37 }), area), 0);
    // One pixel off is visible, so the comparison above pins the position.
    EXPECT_GT(countDifferences(rendered, expectedEditorImage(keyed, { GetParam().pictureX + 1, 37 }), area), 100);
}

INSTANTIATE_TEST_SUITE_P(Amounts, EditorDisplaySlide,
                          testing::Values(SlideCase { 0.0f, 735 }, SlideCase { 1.0f, 742 }));

TEST_F(EditorTest, WithoutABackgroundPictureFillsTheFallbackColour)
{
    InspectableEditor editor(processor);
    editor.backgroundImage = {};

    const juce::Image rendered = editor.createComponentSnapshot(editor.getLocalBounds());
    editor_test::saveArtefact(rendered, "editor-without-background.png");
    const juce::Colour fallback(0xff3a2f2a);

    for (auto p : { juce::Point<int>(0, 0), { 999, 650 }, { 100, 500 }, { 700, 20 }, { 399, 300 } })
        EXPECT_EQ(rendered.getPixelAt(p.x, p.y), fallback) << p.x << ", " << p.y;

    // The knob and the display are still drawn over it.
    EXPECT_NE(rendered.getPixelAt(500, 300), fallback);
    EXPECT_EQ(rendered.getPixelAt(735, 37), fallback); // the display picture's white corner, keyed out
    juce::Image fallbackOnly(juce::Image::RGB, 1000, 651, false);
    fallbackOnly.clear(fallbackOnly.getBounds(), fallback);
    EXPECT_GT(countDifferences(rendered, fallbackOnly, { 735, 37, 220, 178 }), 1000);
}

TEST_F(EditorTest, KnobAndParameterStayInStep)
{
    InspectableEditor editor(processor);
    EXPECT_EQ(editor.knob.getMinimum(), 0.0);
    EXPECT_EQ(editor.knob.getMaximum(), 100.0);
    EXPECT_NEAR(editor.knob.getInterval(), 0.1, 1e-6);
    EXPECT_EQ(editor.knob.getValue(), 45.0);

    editor.knob.setValue(80.0, juce::sendNotificationSync);
    EXPECT_EQ(rawTaste(), 80.0f);

    setTaste(20.0f);
    EXPECT_NEAR(editor.knob.getValue(), 20.0, 1e-4);
}

namespace
{
    struct TickCase
    {
        float taste;
        float expectedAmount;
    };

    void PrintTo(const TickCase& c, std::ostream* os) { *os << "Taste " << c.taste << " -> amount " << c.expectedAmount; }

    class EditorTimerTick : public EditorTest, public testing::WithParamInterface<TickCase> {};
}

TEST_P(EditorTimerTick, WritesAmountAndJitterWithinThreeTimesAmount)
{
    InspectableEditor editor(processor);
    setTaste(GetParam().taste);
    const float amount = GetParam().expectedAmount;
    const float limit = 3.0f * amount;

    float smallestX = limit, largestX = -limit, smallestY = limit, largestY = -limit;

    for (int tick = 0; tick < 300; ++tick)
    {
        editor.timerCallback();
        const auto& display = editor.doubledDisplay;
        ASSERT_EQ(display.amount, amount);
        ASSERT_GE(display.offsetX, -limit);
        ASSERT_LE(display.offsetX, limit);
        ASSERT_GE(display.offsetY, -limit);
        ASSERT_LE(display.offsetY, limit);
        smallestX = juce::jmin(smallestX, display.offsetX);
        largestX = juce::jmax(largestX, display.offsetX);
        smallestY = juce::jmin(smallestY, display.offsetY);
        largestY = juce::jmax(largestY, display.offsetY);
    }

    // New offsets on every tick, spread over the whole range (300 uniform draws).
    EXPECT_LE(smallestX, -0.8f * limit);
    EXPECT_GE(largestX, 0.8f * limit);
    EXPECT_LE(smallestY, -0.8f * limit);
    EXPECT_GE(largestY, 0.8f * limit);
}

INSTANTIATE_TEST_SUITE_P(
    Taste, EditorTimerTick,
    testing::Values(TickCase { 0.0f, 0.0f },
                     TickCase { 45.0f, 45.0f * 0.01f }, // the single-precision product
                     TickCase { 100.0f, 1.0f }));

TEST_F(EditorTest, FirstRandomDrawMovesXAndTheSecondY)
{
    InspectableEditor editor(processor);
    setTaste(100.0f);

    constexpr juce::int64 seed = 20240611;
    juce::Random::getSystemRandom().setSeed(seed);
    juce::Random reference(seed);
    const float r1 = reference.nextFloat();
    const float r2 = reference.nextFloat();
    ASSERT_NE(r1, r2);

    editor.timerCallback();

    EXPECT_EQ(editor.doubledDisplay.offsetX, (r1 * 2.0f - 1.0f) * 3.0f);
    EXPECT_EQ(editor.doubledDisplay.offsetY, (r2 * 2.0f - 1.0f) * 3.0f);
}

// At amount 1 any grouping of "times 3, times the amount" gives the same bits; below 1 they part in
// the last bit for many draws, so these ticks pin the order: doubling, minus 1, times 3, times the
// amount, each step rounded to single precision.
TEST_F(EditorTest, JitterIsRoundedInTheWrittenOrder)
{
    InspectableEditor editor(processor);
    juce::Random::getSystemRandom().setSeed(777);
    juce::Random reference(777);

    int orderSensitiveOffsets = 0;
    for (float taste : { 45.0f, 12.3f, 70.7f, 99.9f, 3.3f })
    {
        setTaste(taste);
        const float amount = rawTaste() * 0.01f;

        for (int tick = 0; tick < 20; ++tick)
        {
            editor.timerCallback();
            ASSERT_EQ(editor.doubledDisplay.amount, amount);

            const float r1 = reference.nextFloat();
            const float r2 = reference.nextFloat();
            const float scaledX = ((r1 + r1) - 1.0f) * 3.0f;
            const float scaledY = ((r2 + r2) - 1.0f) * 3.0f;
            ASSERT_EQ(editor.doubledDisplay.offsetX, scaledX * amount) << "Taste " << taste << ", tick " << tick;
            ASSERT_EQ(editor.doubledDisplay.offsetY, scaledY * amount) << "Taste " << taste << ", tick " << tick;

            // The same draws grouped as (2r - 1) x (3 x amount).
            const float jitterRange = 3.0f * amount;
            for (float r : { r1, r2 })
                if (! juce::exactlyEqual(((r + r) - 1.0f) * jitterRange, ((r + r) - 1.0f) * 3.0f * amount))
                    ++orderSensitiveOffsets;
        }
    }

    // Guards against draws and amounts for which the order makes no difference.
    EXPECT_GT(orderSensitiveOffsets, 10);
}

TEST_F(EditorTest, ATasteChangeReachesTheDisplayOnTheNextTick)
{
    InspectableEditor editor(processor);
    editor.timerCallback();
    EXPECT_EQ(editor.doubledDisplay.amount, 45.0f * 0.01f);

    setTaste(70.0f);
    editor.timerCallback();
    EXPECT_EQ(editor.doubledDisplay.amount, 70.0f * 0.01f);

    // Also through the running timer and the message loop.
    setTaste(100.0f);
    editor_test::dispatchMessagesFor(500);
    EXPECT_EQ(editor.doubledDisplay.amount, 1.0f);
}

TEST_F(EditorTest, WithoutADisplayPictureTheDisplayShrinksToItsMargins)
{
    InspectableEditor editor(processor);
    editor.doubledDisplay.keyedImage = {};
    editor.resized();
    EXPECT_EQ(editor.doubledDisplay.getBounds(), juce::Rectangle<int>(731, 33, 15, 8));
    EXPECT_EQ(editor.knob.getBounds(), knobArea);
}
