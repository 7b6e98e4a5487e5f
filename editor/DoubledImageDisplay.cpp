#include "DoubledImageDisplay.h"

#include "EmbeddedResources.h"

DoubledImageDisplay::DoubledImageDisplay()
{
    const juce::Image source = loadEmbeddedImage("doubledimage_png");

    if (source.isValid())
    {
        // A picture decoded without an alpha channel gets one here.
        juce::Image image = source.convertedToFormat(juce::Image::ARGB);

        {
            juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readWrite);

            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    pixels.setPixelColour(x, y, keyPixel(pixels.getPixelColour(x, y)));
        }

        keyedImage = image;
    }

    // Clicks go to whatever lies beneath (the editor), never to the display.
    setInterceptsMouseClicks(false, false);
}

DoubledImageDisplay::~DoubledImageDisplay() = default;

juce::Colour DoubledImageDisplay::keyPixel(juce::Colour colour)
{
    const float smallest = juce::jmin(colour.getFloatRed(), colour.getFloatGreen(), colour.getFloatBlue());
    const float t = (smallest - keyThreshold) / (1.0f - keyThreshold);
    const float alphaFactor = juce::jlimit(0.0f, 1.0f, 1.0f - t);

    // Multiplies the existing alpha, so keying only ever lowers it.
    return colour.withMultipliedAlpha(alphaFactor);
}

void DoubledImageDisplay::paint(juce::Graphics& g)
{
    if (!keyedImage.isValid())
        return;

    // Summed in single precision from left to right, then rounded half to even (7.5 -> 8).
    const int x = juce::roundToInt(amount * slideX + restX + offsetX);
    const int y = juce::roundToInt(offsetY + restY);

    g.drawImageAt(keyedImage, x, y, false);
}
