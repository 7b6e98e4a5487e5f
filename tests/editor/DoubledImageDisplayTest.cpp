/*
 * Checks DoubledImageDisplay through its public members: keyPixel's rule for fading light pixels,
 * the constructor's keyed copy of the shipped picture, click pass-through, and where paint places
 * keyedImage for given amount, offsetX and offsetY. The placement tests replace keyedImage with a
 * one-pixel marker and write the three motion fields directly, so each expected position can be
 * read from a snapshot without a timer or an editor.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "DoubledImageDisplay.h"
#include "EditorTestSupport.h"

namespace
{
    // One keyPixel input colour, unpremultiplied 0 to 255 per channel, and the alpha the test
    // expects back; red, green and blue must come back unchanged.
    struct KeyCase
    {
        juce::uint8 red, green, blue, alpha;
        juce::uint8 expectedAlpha;
    };

    // Lets GoogleTest report a failing case by its colour and expected alpha instead of raw
    // parameter bytes.
    void PrintTo(const KeyCase& c, std::ostream* os)
    {
        *os << "rgba(" << int(c.red) << ", " << int(c.green) << ", " << int(c.blue) << ", " << int(c.alpha)
            << ") -> alpha " << int(c.expectedAlpha);
    }

    class DisplayKeying : public testing::TestWithParam<KeyCase> {};
}

TEST_P(DisplayKeying, AlphaFollowsTheSmallestChannelAndColourIsKept)
{
    const auto& c = GetParam();
    const juce::Colour keyed = DoubledImageDisplay::keyPixel(juce::Colour(c.red, c.green, c.blue, c.alpha));

    EXPECT_EQ(keyed.getAlpha(), c.expectedAlpha);
    EXPECT_EQ(keyed.getRed(), c.red);
    EXPECT_EQ(keyed.getGreen(), c.green);
    EXPECT_EQ(keyed.getBlue(), c.blue);
}

// The cases trace the rule by the smallest channel: 216 is the last level kept fully opaque, 236
// gives 127 and 255 gives 0; for a pixel already at alpha 128 the 236 case expects 64, about 127
// times 128 over 255, so the fade scales the existing alpha.
INSTANTIATE_TEST_SUITE_P(
    Pixels, DisplayKeying,
    testing::Values(
        // opaque greys: 216 and below keep their alpha, white becomes transparent
        KeyCase { 0, 0, 0, 255, 255 },
        KeyCase { 216, 216, 216, 255, 255 },
        KeyCase { 217, 217, 217, 255, 253 },
        KeyCase { 218, 218, 218, 255, 247 },
        KeyCase { 236, 236, 236, 255, 127 },
        KeyCase { 254, 254, 254, 255, 7 },
        KeyCase { 255, 255, 255, 255, 0 },
        // one dark channel keeps a pixel opaque however light the others are
        KeyCase { 255, 255, 216, 255, 255 },
        KeyCase { 30, 255, 255, 255, 255 },
        // the smallest channel decides, whichever it is
        KeyCase { 255, 236, 240, 255, 127 },
        // partly transparent pixels only lose alpha, multiplied, never replaced
        KeyCase { 236, 236, 236, 128, 64 },
        KeyCase { 216, 216, 216, 100, 100 },
        KeyCase { 220, 230, 240, 200, 183 },
        KeyCase { 255, 255, 255, 128, 0 },
        KeyCase { 240, 240, 240, 1, 0 },
        // transparent stays transparent
        KeyCase { 255, 255, 255, 0, 0 },
        KeyCase { 10, 10, 10, 0, 0 }));

// Each pixel of keyedImage is compared with keyPixel applied to the same pixel of the decoded PNG,
// so the keying must cover the whole picture with no shift or scaling; pixels that are neither
// opaque white nor clearly dark are checked by alpha only.
TEST(DoubledImageDisplay, ConstructorKeysTheShippedPictureOnce)
{
    const DoubledImageDisplay display;
    const juce::Image source = editor_test::resourceImage("doubledimage.png");

    ASSERT_TRUE(display.keyedImage.isValid());
    ASSERT_TRUE(source.isValid());
    EXPECT_EQ(display.keyedImage.getFormat(), juce::Image::ARGB);
    ASSERT_EQ(display.keyedImage.getWidth(), source.getWidth());
    ASSERT_EQ(display.keyedImage.getHeight(), source.getHeight());

    int whitePixels = 0;
    int keptPixels = 0;

    for (int y = 0; y < source.getHeight(); ++y)
    {
        for (int x = 0; x < source.getWidth(); ++x)
        {
            const juce::Colour in = source.getPixelAt(x, y);
            const juce::Colour out = display.keyedImage.getPixelAt(x, y);

            // Every pixel keyed from its own colour, in place.
            ASSERT_EQ(out.getAlpha(), DoubledImageDisplay::keyPixel(in).getAlpha()) << x << ", " << y;

            // Opaque white compared as one packed value; these pixels must come out fully
            // transparent.
            if (in.getPixelARGB().getNativeARGB() == 0xffffffff)
            {
                ++whitePixels;
                EXPECT_EQ(out.getAlpha(), 0) << x << ", " << y;
            }
            else if (in.getAlpha() == 255 && juce::jmin(in.getRed(), in.getGreen(), in.getBlue()) <= 216)
            {
                // Opaque pixels whose darkest channel is 216 or below must come through identical
                // in colour and alpha.
                ++keptPixels;
                EXPECT_EQ(out, in) << x << ", " << y;
            }
        }
    }

    // The white ground reaches all four edges; the figure is kept.
    EXPECT_EQ(display.keyedImage.getPixelAt(0, 0).getAlpha(), 0);
    // The bottom-right corner checks the far edges as (0, 0) checks the near ones; the two counts
    // keep the loop from passing on a picture with no white or no kept pixels.
    EXPECT_EQ(display.keyedImage.getPixelAt(source.getWidth() - 1, source.getHeight() - 1).getAlpha(), 0);
    EXPECT_GT(whitePixels, 0);
    EXPECT_GT(keptPixels, 0);
}

TEST(DoubledImageDisplay, TakesNoMouseClicks)
{
    juce::Component parent;
    parent.setBounds(0, 0, 300, 300);
    parent.setVisible(true);
    DoubledImageDisplay display;
    parent.addAndMakeVisible(display);
    display.setBounds(10, 10, 235, 186);

    bool clicksSelf = true, clicksChildren = true;
    // Both flags start true, so the test fails if they are left unwritten as well as if they are
    // set.
    display.getInterceptsMouseClicks(clicksSelf, clicksChildren);
    EXPECT_FALSE(clicksSelf);
    EXPECT_FALSE(clicksChildren);

    // A click in the middle of the picture reaches what lies beneath.
    EXPECT_EQ(parent.getComponentAt(120, 100), &parent);
}

namespace
{
    // amount and the offsets are written straight into the display's fields; expectedX and
    // expectedY are the marker's pixel in the snapshot.
    struct PlacementCase
    {
        float amount, offsetX, offsetY;
        int expectedX, expectedY;
    };

    void PrintTo(const PlacementCase& c, std::ostream* os)
    {
        *os << "amount " << c.amount << ", offsets (" << c.offsetX << ", " << c.offsetY << ") -> ("
            << c.expectedX << ", " << c.expectedY << ")";
    }

    class DisplayPlacement : public testing::TestWithParam<PlacementCase> {};

    // Where a one-pixel marker picture lands when the display paints into a transparent image.
    juce::Point<int> paintedMarkerPosition(DoubledImageDisplay& display)
    {
        // The snapshot starts transparent and the marker is the only opaque thing painted, so any
        // pixel with non-zero alpha is where it landed.
        const juce::Image snapshot = display.createComponentSnapshot(display.getLocalBounds());
        juce::Point<int> found { -1, -1 };
        int count = 0;

        for (int y = 0; y < snapshot.getHeight(); ++y)
            for (int x = 0; x < snapshot.getWidth(); ++x)
                if (snapshot.getPixelAt(x, y).getAlpha() != 0)
                {
                    found = { x, y };
                    ++count;
                }

        // Zero or several painted pixels give (-2, -2), which no expected position equals, so a
        // missing, scaled or smeared marker fails.
        return count == 1 ? found : juce::Point<int> { -2, -2 };
    }
}

TEST_P(DisplayPlacement, PictureIsDrawnUnscaledAtTheRoundedPosition)
{
    const auto& c = GetParam();
    DoubledImageDisplay display;
    display.setBounds(0, 0, 30, 20);

    juce::Image marker(juce::Image::ARGB, 1, 1, true);
    marker.setPixelAt(0, 0, juce::Colours::red);
    display.keyedImage = marker;
    display.amount = c.amount;
    display.offsetX = c.offsetX;
    display.offsetY = c.offsetY;

    EXPECT_EQ(paintedMarkerPosition(display), juce::Point<int>(c.expectedX, c.expectedY));
}

// Each expected position is 4 plus 7 times amount plus the offset across, and 4 plus the offset
// down, rounded half to even: amount 1 with offsets 2.99 gives 4 + 7 + 2.99 = 13.99, so 14, and 4
// + 2.99 = 6.99, so 7.
INSTANTIATE_TEST_SUITE_P(
    Offsets, DisplayPlacement,
    testing::Values(
        PlacementCase { 0.0f, 0.0f, 0.0f, 4, 4 },   // at rest
        PlacementCase { 1.0f, 0.0f, 0.0f, 11, 4 },  // full slide of 7 pixels
        PlacementCase { 0.5f, 0.0f, 0.0f, 8, 4 },   // 7.5 rounds to the even 8
        PlacementCase { 0.0f, 0.5f, 0.0f, 4, 4 },   // 4.5 rounds to the even 4
        PlacementCase { 0.0f, 0.0f, 0.5f, 4, 4 },
        PlacementCase { 0.0f, 0.0f, -0.5f, 4, 4 },  // 3.5 rounds to the even 4
        PlacementCase { 0.0f, 0.0f, 1.5f, 4, 6 },   // 5.5 rounds to the even 6
        PlacementCase { 0.0f, -3.0f, -3.0f, 1, 1 }, // extremes of the jitter
        PlacementCase { 1.0f, 2.99f, 2.99f, 14, 7 }));

// An empty keyedImage must leave every snapshot pixel transparent even with amount and offsetX set
// away from rest.
TEST(DoubledImageDisplay, WithoutAPictureNothingIsDrawn)
{
    DoubledImageDisplay display;
    display.setBounds(0, 0, 40, 30);
    display.keyedImage = {};
    display.amount = 1.0f;
    display.offsetX = 2.0f;

    const juce::Image snapshot = display.createComponentSnapshot(display.getLocalBounds());

    for (int y = 0; y < snapshot.getHeight(); ++y)
        for (int x = 0; x < snapshot.getWidth(); ++x)
            ASSERT_EQ(snapshot.getPixelAt(x, y).getAlpha(), 0) << x << ", " << y;
}
