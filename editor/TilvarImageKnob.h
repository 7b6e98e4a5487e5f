#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's one control: a rotary slider (vertical drags) drawn entirely from two embedded
// pictures, a static face and an indicator turned about the knob's centre in proportion to the
// value. Draws no text box, track, thumb or other look-and-feel decoration. A value that is not
// a number (the slider keeps a NaN it is given) shows the face without the indicator.
class TilvarImageKnob : public juce::Slider
{
public:
    TilvarImageKnob();
    ~TilvarImageKnob() override;

    void paint(juce::Graphics& g) override;

    // Indicator angle in radians at the bottom and top of the range: a 270-degree clockwise sweep
    // through straight up (0). These are the float values of the literals, not of 3pi/2 and 3pi/4.
    static constexpr float sweepRadians = 4.712388f;
    static constexpr float startRadians = 2.356194f;

    // Both pictures are loaded once, in the constructor; a null image is skipped when painting.
    juce::Image knobImage;      // face, drawn unscaled at the knob's top-left corner (200 x 200)
    juce::Image indicatorImage; // pointer (7 x 100), its bottom centre on the knob's centre
};
