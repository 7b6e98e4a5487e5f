#pragma once

// Where the knob's indicator should appear for a given angle, for the knob and editor tests.

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace editor_test
{
    // The knob pixel over which the centre of indicator texel (column, row) lands when the
    // indicator (width x height, bottom centre on the knob's centre) is turned clockwise by
    // angleRadians about the centre (centreX, centreY).
    inline juce::Point<int> indicatorTexelOnKnob(int column, int row, int width, int height,
                                                 double angleRadians, double centreX, double centreY)
    {
        const double dx = (column + 0.5) - width * 0.5;
        const double dy = (row + 0.5) - height;
        const double c = std::cos(angleRadians), s = std::sin(angleRadians);
        return { static_cast<int>(std::floor(centreX + c * dx - s * dy)),
                 static_cast<int>(std::floor(centreY + s * dx + c * dy)) };
    }

    // Distance of a pixel's centre from the indicator's centre line (the segment from the knob's
    // centre to its tip), in pixels.
    inline double distanceFromIndicator(int x, int y, int length, double angleRadians,
                                         double centreX, double centreY)
    {
        const double px = x + 0.5 - centreX, py = y + 0.5 - centreY;
        const double ux = std::sin(angleRadians), uy = -std::cos(angleRadians);
        const double along = juce::jlimit(0.0, static_cast<double>(length), px * ux + py * uy);
        return std::hypot(px - along * ux, py - along * uy);
    }
}
