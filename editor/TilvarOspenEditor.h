#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "DoubledImageDisplay.h"
#include "EditorLayout.h"
#include "TilvarImageKnob.h"

class TilvarOspenProcessor;

// The fixed 1000 x 651 editor: the background picture, the "Taste" knob bound to the parameter
// through a slider attachment, and the doubled image display that a 30 Hz timer slides right
// and shakes as "Taste" rises. Message thread only; it never calls the sound engine, and reads
// "Taste" directly only in its timer.
class TilvarOspenEditor : public juce::AudioProcessorEditor,
                          public juce::Timer
{
public:
    explicit TilvarOspenEditor(TilvarOspenProcessor& processorToEdit);
    ~TilvarOspenEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // Hands the display the current amount (Taste x 0.01) and two fresh jitter offsets, each
    // uniform in [-3 x amount, 3 x amount) pixels, then repaints only the display.
    void timerCallback() override;

    static constexpr int editorWidth = EditorLayout::editorWidth;
    static constexpr int editorHeight = EditorLayout::editorHeight;
    static constexpr int knobX = EditorLayout::knobX;
    static constexpr int knobY = EditorLayout::knobY;
    static constexpr int knobSize = EditorLayout::knobSize;
    static constexpr int displayX = EditorLayout::displayX;
    static constexpr int displayY = EditorLayout::displayY;
    // Room around the display's picture for its slide (up to 7 px right) and jitter (up to 3 px).
    static constexpr int displayExtraWidth = 15;
    static constexpr int displayExtraHeight = 8;
    static constexpr juce::uint32 fallbackColour = 0xff3a2f2a; // opaque dark brown
    static constexpr int timerRateHz = 30;
    static constexpr float jitterPixels = 3.0f; // jitter range either way at amount 1

protected:
    TilvarOspenProcessor& pluginProcessor;
    juce::Image backgroundImage; // null when "background_png" is missing or does not decode
    TilvarImageKnob knob;
    DoubledImageDisplay doubledDisplay;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> tasteAttachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TilvarOspenEditor)
};
