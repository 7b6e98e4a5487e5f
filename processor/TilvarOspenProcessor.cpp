#include "TilvarOspenProcessor.h"

#include "TilvarOspenEditor.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// "Taste": raw values 0 to 100 in steps of 0.1, linear, 45 when fresh.
constexpr float tasteMinimum = 0.0f;
constexpr float tasteMaximum = 100.0f;
constexpr float tasteStep = 0.1f;
constexpr float tasteSkew = 1.0f;
constexpr float tasteDefault = 45.0f;
constexpr int tasteVersionHint = 1;

constexpr double tailSeconds = 0.04;

// The type of the state tree, and the root tag a restored state must have (letter case ignored).
constexpr const char* stateType = "Parameters";

// The type parameterState gives the child that holds a parameter's value.
constexpr const char* tasteElementType = "PARAM";

// Gives every "Taste" child of a state about to be restored the value it
// restores to, adding the child when there is none. parameterState would
// otherwise leave a child without a value whenever "Taste" was already at that
// value, and save it so: a save that no longer says what plays.
void giveTasteAValue(juce::XmlElement& root)
{
    // What parameterState restores from a "Taste" without a value: the default,
    // printed as it writes a value itself ("45.0").
    const juce::String defaultValue = juce::var(double(tasteDefault)).toString();
    bool hasTaste = false;

    for (juce::XmlElement* child : root.getChildIterator())
    {
        if (child->getStringAttribute("id") != TilvarOspenProcessor::tasteParameterId)
            continue;

        hasTaste = true;

        // A "value" that is not a finite number ("nan", "inf") counts as none, so
        // "Taste" goes to its default instead of becoming NaN.
        if (! child->hasAttribute("value") || ! std::isfinite(child->getDoubleAttribute("value")))
            child->setAttribute("value", defaultValue);
    }

    // The child parameterState would append for "Taste", with its value.
    if (! hasTaste)
    {
        juce::XmlElement* taste = root.createNewChildElement(tasteElementType);
        taste->setAttribute("id", TilvarOspenProcessor::tasteParameterId);
        taste->setAttribute("value", defaultValue);
    }
}
} // namespace

TilvarOspenProcessor::TilvarOspenProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameterState(*this, nullptr, juce::Identifier(stateType), createParameterLayout())
{
}

TilvarOspenProcessor::~TilvarOspenProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout TilvarOspenProcessor::createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;
    parameters.push_back(std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID(tasteParameterId, tasteVersionHint),
        tasteParameterName,
        juce::NormalisableRange<float>(tasteMinimum, tasteMaximum, tasteStep, tasteSkew),
        tasteDefault));
    return { parameters.begin(), parameters.end() };
}

const juce::String TilvarOspenProcessor::getName() const
{
    return JucePlugin_Name;
}

void TilvarOspenProcessor::prepareToPlay(double sampleRate, int /*maximumExpectedSamplesPerBlock*/)
{
    engine.prepare(sampleRate);
}

void TilvarOspenProcessor::releaseResources()
{
}

void TilvarOspenProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& /*midiMessages*/)
{
    const juce::ScopedNoDenormals noDenormals;

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    // The lookup by ID searches a table fixed at construction: no allocation, no lock.
    const float amount = parameterState.getRawParameterValue(tasteParameterId)->load() * tasteToAmount;

    // Every block, even one without channels or samples, so that a new value
    // starts its ramp with the next sample the engine runs. "Taste" is never
    // anything but a finite number; should the raw value ever be otherwise,
    // the engine keeps the target it has.
    if (std::isfinite(amount))
        engine.setTargetAmount(amount);

    if (numChannels >= 2)
    {
        // The mean of the first two channels feeds the engine; further channels pass untouched.
        float* const channelLeft = buffer.getWritePointer(0);
        float* const channelRight = buffer.getWritePointer(1);

        for (int i = 0; i < numSamples; ++i)
        {
            const float l = channelLeft[i];
            const float r = channelRight[i];
            float left = 0.0f;
            float right = 0.0f;
            const float g = engine.processSample((l + r) * 0.5f, left, right);
            channelLeft[i] = g * left + l;
            channelRight[i] = g * right + r;
        }
    }
    else if (numChannels == 1)
    {
        // A mono input goes in whole; the output takes the mean of the two wet sides.
        float* const channel = buffer.getWritePointer(0);

        for (int i = 0; i < numSamples; ++i)
        {
            const float x = channel[i];
            float left = 0.0f;
            float right = 0.0f;
            const float g = engine.processSample(x, left, right);
            channel[i] = ((left + right) * 0.5f) * g + x;
        }
    }
}

double TilvarOspenProcessor::getTailLengthSeconds() const
{
    return tailSeconds;
}

bool TilvarOspenProcessor::acceptsMidi() const
{
    return false;
}

bool TilvarOspenProcessor::producesMidi() const
{
    return false;
}

juce::AudioProcessorEditor* TilvarOspenProcessor::createEditor()
{
    return new TilvarOspenEditor(*this);
}

bool TilvarOspenProcessor::hasEditor() const
{
    return true;
}

int TilvarOspenProcessor::getNumPrograms()
{
    return 1;
}

int TilvarOspenProcessor::getCurrentProgram()
{
    return 0;
}

void TilvarOspenProcessor::setCurrentProgram(int /*index*/)
{
}

const juce::String TilvarOspenProcessor::getProgramName(int /*index*/)
{
    return {};
}

void TilvarOspenProcessor::changeProgramName(int /*index*/, const juce::String& /*newName*/)
{
}

void TilvarOspenProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    // copyState() first writes every parameter's current value into the tree,
    // so a save right after a change holds the new value.
    const juce::ValueTree state = parameterState.copyState();
    const std::unique_ptr<juce::XmlElement> xml = state.createXml();
    copyXmlToBinary(*xml, destData);
}

void TilvarOspenProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const std::unique_ptr<juce::XmlElement> xml = getXmlFromBinary(data, sizeInBytes);

    // Compared with "Parameters", not with the state tree's type: that tree is
    // parameterState's, and another restore may be replacing it right now. The
    // answer is the same, as an accepted root differs from "Parameters" at most
    // in letter case and the comparison ignores case.
    if (xml == nullptr || ! xml->hasTagName(stateType))
        return;

    giveTasteAValue(*xml);
    parameterState.replaceState(juce::ValueTree::fromXml(*xml));
}

bool TilvarOspenProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const juce::AudioChannelSet output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::stereo() && output != juce::AudioChannelSet::mono())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

// Called by every JUCE wrapper, once per plug-in instance; the wrapper owns the result.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TilvarOspenProcessor();
}
