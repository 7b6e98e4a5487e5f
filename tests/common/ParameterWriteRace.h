#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <thread>
#include <utility>
#include <vector>

// For tests of a host's change racing the parameter state's copy of values into its tree.

// What the wrappers pass on to a host: every normalised value a parameter
// change sends (a VST3 controller's performEdit, a VST 2.4 audioMasterAutomate).
struct HostNotifications : juce::AudioProcessorListener
{
    explicit HostNotifications (juce::AudioProcessor& processorToWatch) : processor (processorToWatch)
    {
        processor.addListener (this);
    }

    ~HostNotifications() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float normalised) override { values.push_back (normalised); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    std::vector<float> values;
};

// A host setting a parameter from its own thread just as the state writes
// into the parameter's tree child: the child's listeners hear a write before
// the state's own listener on the root. Sets it once, at the first write.
struct HostSetsDuringTheWrite : juce::ValueTree::Listener
{
    HostSetsDuringTheWrite (juce::RangedAudioParameter& parameterToSet, juce::ValueTree child, float normalised)
        : parameter (parameterToSet), watched (std::move (child)), value (normalised)
    {
        watched.addListener (this);
    }

    ~HostSetsDuringTheWrite() override { watched.removeListener (this); }

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override
    {
        if (std::exchange (fired, true))
            return;

        std::thread host ([this] { parameter.setValueNotifyingHost (value); });
        host.join();
    }

    juce::RangedAudioParameter& parameter;
    juce::ValueTree watched;
    float value;
    bool fired = false;
};
