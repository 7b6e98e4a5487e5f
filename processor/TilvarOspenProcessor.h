#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "SoundEngine.h"

// The effect's JUCE audio processor: the one object that the VST3, VST 2.4 and
// standalone wrappers obtain from createPluginFilter() and drive. It declares
// a stereo "Input" and a stereo "Output" bus (stereo->stereo or mono->mono
// only), the single parameter "Taste" (0 to 100, step 0.1, default 45), runs
// the sound engine over every block and saves "Taste" as JUCE's XML state blob.
//
// Threads: processBlock() runs on the audio thread and is the only reader of
// the engine besides prepareToPlay(), which the wrappers never call while a
// block runs. The raw "Taste" value (an atomic float inside parameterState) is
// the only thing shared with the message thread (editor, state operations).
class TilvarOspenProcessor : public juce::AudioProcessor
{
public:
    // Parameter ID of "Taste": the key in saved states and the one the editor
    // binds its knob to. The VST3 wrapper derives the parameter ID 80579703
    // from it, so saved projects depend on it never changing.
    static constexpr const char* tasteParameterId = "Taste";

    // The name hosts show for "Taste"; changing it leaves the ID, and so saved
    // projects, alone.
    static constexpr const char* tasteParameterName = "Taste";

    // Raw "Taste" (0 to 100) to the amount (0 to 1) that the engine and the
    // editor use. A multiplication by the float 0.01, never a division by 100:
    // the two differ in the last bit for many values, and this gives exactly 0
    // at 0 and exactly 1 at 100.
    static constexpr float tasteToAmount = 0.01f;

    TilvarOspenProcessor();
    ~TilvarOspenProcessor() override;

    // The layout holding the one "Taste" parameter; uses no instance state.
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override;

    // Forwards the sample rate to the engine, which reallocates and resets its
    // amount to 0; the block size is not needed (the engine runs per sample).
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    // Adds the engine's wet signal to the dry channels in place. Allocates
    // nothing, takes no lock; MIDI is ignored. The engine never receives a
    // non-finite amount.
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock; // the double overload keeps JUCE's default

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    // One program, index 0, with an empty name; selecting or renaming changes nothing.
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;

    // The whole state is parameterState as JUCE's XML blob. A blob that JUCE
    // cannot read, or whose root tag is not "Parameters" (letter case
    // ignored), is ignored without a message. A restored "Taste" without a
    // value, with one that is not a finite number, or missing altogether, goes
    // to its default 45, and the state tree holds that value from then on, so
    // every save says what plays. Restores may come from several threads; they
    // share nothing but parameterState's lock.
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // State type "Parameters", no undo manager. Public: the editor binds its
    // knob through it and reads the raw "Taste" value.
    juce::AudioProcessorValueTreeState parameterState;

    // Declared after parameterState, so built after it and destroyed before it.
    SoundEngine engine;
};
