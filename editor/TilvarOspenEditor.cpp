#include "TilvarOspenEditor.h"

#include "EmbeddedResources.h"
#include "TilvarOspenProcessor.h"

TilvarOspenEditor::TilvarOspenEditor(TilvarOspenProcessor& processorToEdit)
    : juce::AudioProcessorEditor(processorToEdit),
      pluginProcessor(processorToEdit)
{
    // The background picture covers every pixel (or the fallback colour does).
    setOpaque(true);

    // Runs resized() at once; the knob and the display, keyed picture included, are complete.
    setSize(editorWidth, editorHeight);

    backgroundImage = loadEmbeddedImage("background_png");

    addAndMakeVisible(knob);
    tasteAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(
        pluginProcessor.parameterState, juce::String(TilvarOspenProcessor::tasteParameterId), knob);

    // Added last, so above the knob (the two do not overlap).
    addAndMakeVisible(doubledDisplay);

    startTimerHz(timerRateHz);
}

TilvarOspenEditor::~TilvarOspenEditor()
{
    // First, so that no tick runs while the members are being destroyed.
    stopTimer();
}

void TilvarOspenEditor::paint(juce::Graphics& g)
{
    if (backgroundImage.isValid())
        g.drawImage(backgroundImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, false);
    else
        g.fillAll(juce::Colour(fallbackColour));
}

void TilvarOspenEditor::resized()
{
    knob.setBounds(knobX, knobY, knobSize, knobSize);
    doubledDisplay.setBounds(displayX,
                              displayY,
                              doubledDisplay.keyedImage.getWidth() + displayExtraWidth,
                              doubledDisplay.keyedImage.getHeight() + displayExtraHeight);
}

void TilvarOspenEditor::timerCallback()
{
    // Looked up on every tick; the raw value is on the parameter's 0 to 100 scale and may be
    // written at any time by the host or the attachment.
    const float taste = pluginProcessor.parameterState.getRawParameterValue(TilvarOspenProcessor::tasteParameterId)->load();
    doubledDisplay.amount = taste * TilvarOspenProcessor::tasteToAmount;

    // Single precision in this order: doubling, minus 1, times 3, times the amount. The first
    // draw goes to x, the second to y.
    auto& random = juce::Random::getSystemRandom();
    const float r1 = random.nextFloat();
    doubledDisplay.offsetX = ((r1 + r1) - 1.0f) * jitterPixels * doubledDisplay.amount;
    const float r2 = random.nextFloat();
    doubledDisplay.offsetY = ((r2 + r2) - 1.0f) * jitterPixels * doubledDisplay.amount;

    doubledDisplay.repaint();
}
