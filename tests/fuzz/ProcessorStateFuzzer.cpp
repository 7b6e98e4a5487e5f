// Fuzzes TilvarOspenProcessor::setStateInformation, where every JUCE wrapper
// delivers a host's saved state (the VST 2.4 chunk, the VST3 component state
// without the wrapper's private part, the standalone's settings file).
//
// Every input meets the processor in the same start state: prepared to play
// afresh, and holding startState, the save of a processor whose "Taste" a
// host moved to startTaste (checked byte for byte before each input). After
// the input is restored:
//  1. "Taste" is finite and within 0 to 100;
//  2. the next processed block is finite;
//  3. when the input is not a state the effect accepts - JUCE cannot read it
//     as an XML state blob, or its root tag is not "Parameters" in any letter
//     case - "Taste" and the saved bytes are exactly those from before;
//  4. the save holds the value in use: a second processor in the same start
//     state restores it to the same "Taste" and saves the same bytes (a save
//     is a fixed point of restore and save).
// Check 3 tells a rejected state from an accepted one by JUCE's reading of the
// blob, not by whether "Taste" moved, so an accepted state that happens to
// hold startTaste is not taken for a rejected one; check 4 covers every
// accepted state whatever its value.
//
// The two processors live for the whole run: building and preparing new ones
// for every input would take most of the time the fuzzer has.

#include "FuzzBlock.h"
#include "FuzzCheck.h"
#include "SeedFiles.h"
#include "StereoToneBuffers.h"
#include "TasteParameter.h"
#include "TilvarOspenProcessor.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
// A value a host's automation left behind: not the default 45, so a rejected
// state that resets "Taste" shows.
constexpr float startTaste = 37.5f;

class FuzzedProcessor
{
public:
    // Moves "Taste" through the parameter, as a host's automation or editor does.
    void setTaste (float taste) { ::setTaste (processor, taste); }

    float taste() const { return rawTaste (processor); }

    std::vector<std::uint8_t> save()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        const auto* bytes = static_cast<const std::uint8_t*> (block.getData());
        return { bytes, bytes + block.getSize() };
    }

    void restore (const std::uint8_t* data, std::size_t size)
    {
        processor.setStateInformation (data, static_cast<int> (size));
    }

    void restore (const std::vector<std::uint8_t>& state) { restore (state.data(), state.size()); }

    // Prepared again (the engine's buffers and ramp start over) and holding
    // the given state, which must save back unchanged.
    void startOver (const std::vector<std::uint8_t>& state)
    {
        processor.prepareToPlay (FuzzBlock::sampleRate, FuzzBlock::numSamples);
        restore (state);
        fuzzCheck (save() == state, "the start state restores exactly");
    }

    bool processBlockIsFinite()
    {
        StereoToneBuffers tones (FuzzBlock::sampleRate, FuzzBlock::numSamples);
        tones.fillInput (0);
        juce::AudioBuffer<float> buffer (2, FuzzBlock::numSamples);

        for (int channel = 0; channel < 2; ++channel)
            buffer.copyFrom (channel, 0, tones.in[static_cast<std::size_t> (channel)].data(), FuzzBlock::numSamples);

        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        return StereoToneBuffers::allFinite (buffer.getReadPointer (0), FuzzBlock::numSamples)
            && StereoToneBuffers::allFinite (buffer.getReadPointer (1), FuzzBlock::numSamples);
    }

private:
    TilvarOspenProcessor processor;
};

// What a fresh processor saves after a host moved "Taste" to this value.
std::vector<std::uint8_t> freshSaveAt (float taste)
{
    FuzzedProcessor processor;
    processor.setTaste (taste);
    return processor.save();
}

// The effect's acceptance rule: JUCE reads the blob as XML and the root tag is
// "Parameters", letters compared without regard to case.
bool isAcceptedState (const std::uint8_t* data, std::size_t size)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, static_cast<int> (size));
    return xml != nullptr && xml->hasTagName ("Parameters");
}

std::vector<std::uint8_t> startState;
FuzzedProcessor* first = nullptr;
FuzzedProcessor* second = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // parameterState's timer and the parameters need JUCE's message manager;
    // the message loop never runs. Nothing here is ever destroyed: libFuzzer
    // ends the process with exit(), when some of JUCE's statics are gone.
    juce::initialiseJuce_GUI();

    if (const char* folder = SeedFiles::requestedFolder())
    {
        for (const float taste : SeedFiles::tasteValues)
            SeedFiles::write (folder, SeedFiles::nameFor ("processor", taste), freshSaveAt (taste));

        std::exit (0);
    }

    startState = freshSaveAt (startTaste);
    first = new FuzzedProcessor();
    second = new FuzzedProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzFindings findings;
    findings.input = data;
    findings.inputSize = size;

    first->startOver (startState);
    const float tasteBefore = first->taste();
    findings.tasteBefore = tasteBefore;

    first->restore (data, size);
    const float taste = first->taste();
    findings.tasteAfter = taste;

    fuzzCheck (std::isfinite (taste) && taste >= 0.0f && taste <= 100.0f, "\"Taste\" is finite and within 0 to 100", &findings);
    fuzzCheck (first->processBlockIsFinite(), "the block processed after the restore is finite", &findings);

    const auto after = first->save();
    findings.saved = after;

    if (! isAcceptedState (data, size))
    {
        fuzzCheck (taste == tasteBefore, "a rejected state leaves \"Taste\" as it was", &findings);
        fuzzCheck (after == startState, "a rejected state leaves the saved bytes as they were", &findings);
    }

    second->startOver (startState);
    second->restore (after);
    const float secondTaste = second->taste();
    findings.secondTaste = secondTaste;
    findings.secondSaved = second->save();
    fuzzCheck (secondTaste == taste, "the save holds the value in use", &findings);
    fuzzCheck (findings.secondSaved == after, "restoring the save and saving again gives the same bytes", &findings);

    return 0;
}
