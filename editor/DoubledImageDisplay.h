#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A transparent, click-through component showing one picture, a figure on a white ground. The
// white is keyed out once, at construction; the editor's timer then moves the keyed picture by
// writing amount and the two jitter offsets and repainting. Message thread only.
class DoubledImageDisplay : public juce::Component
{
public:
    DoubledImageDisplay();
    ~DoubledImageDisplay() override;

    void paint(juce::Graphics& g) override;

    // Keys one pixel from its own colour: alpha is multiplied by 1 - t, t = (m - 0.85) / (1 - 0.85)
    // clamped to [0, 1], m the smallest of red, green and blue as floats. So a smallest channel of
    // 216/255 or below keeps its alpha, pure white becomes transparent, and red, green and blue
    // are kept. The divisor is formed in single precision (0.14999998) so that white gives t = 1.
    static juce::Colour keyPixel(juce::Colour colour);

    // Keying starts where the smallest channel rises above this level (0 to 1).
    static constexpr float keyThreshold = 0.85f;
    // The picture's position in the display at rest (amount 0, no jitter), in pixels.
    static constexpr float restX = 4.0f;
    static constexpr float restY = 4.0f;
    // How far the picture slides right at amount 1, in pixels.
    static constexpr float slideX = 7.0f;

    juce::Image keyedImage; // ARGB, keyed; null when the picture is missing or does not decode
    float amount = 0.0f;    // "Taste" amount, 0 to 1
    float offsetX = 0.0f;   // horizontal jitter in pixels
    float offsetY = 0.0f;   // vertical jitter in pixels
};
