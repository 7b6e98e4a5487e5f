#include "TilvarImageKnob.h"

#include "EmbeddedResources.h"

#include <cmath>

TilvarImageKnob::TilvarImageKnob()
    : juce::Slider(juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox)
{
    knobImage = loadEmbeddedImage("knob_png");
    indicatorImage = loadEmbeddedImage("indicator_png");
}

TilvarImageKnob::~TilvarImageKnob() = default;

void TilvarImageKnob::paint(juce::Graphics& g)
{
    if (knobImage.isValid())
        g.drawImageAt(knobImage, 0, 0, false);

    if (!indicatorImage.isValid())
        return;

    // All in single precision, in this order, so that the middle of the range gives exactly 0.
    const auto proportion = static_cast<float>(valueToProportionOfLength(getValue()));

    // A value that is not a number has no angle to show: the face alone, no pointer.
    if (!std::isfinite(proportion))
        return;

    const float angleRadians = proportion * sweepRadians - startRadians;

    const float centreX = static_cast<float>(getWidth()) * 0.5f;
    const float centreY = static_cast<float>(getHeight()) * 0.5f;
    const auto indicatorWidth = static_cast<float>(indicatorImage.getWidth());
    const auto indicatorHeight = static_cast<float>(indicatorImage.getHeight());

    // Stand the indicator upright with its bottom-edge midpoint on the centre, then turn it
    // about the centre (positive angles turn clockwise on screen).
    const auto transform = juce::AffineTransform::translation(centreX - indicatorWidth * 0.5f,
                                                               centreY - indicatorHeight)
                               .followedBy(juce::AffineTransform::rotation(angleRadians, centreX, centreY));

    // Only the turned indicator needs the better resampling; the face above is drawn unscaled.
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g.drawImageTransformed(indicatorImage, transform, false);
}
