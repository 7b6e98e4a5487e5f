// JUCE's AudioProcessorValueTreeState copies its parameters' values into its
// state tree from the message thread (a timer, and every copyState), while a
// host may set a parameter from another thread meanwhile. Two faults let that
// copy work against the host (juce-value-tree-state-flush-and-timer.patch):
//  - writing a value into a tree child that had none, it let the tree's
//    listeners hand the value back to the parameter: a value the host had set
//    meanwhile was overwritten by the stale one, and the host told so;
//  - its timer ran from the start of its construction, so a tick before the
//    state tree existed took a parameter's pending value with nowhere to write
//    it, and the tree then held no value for that parameter.
// Tested here on a bare processor, without the effect's own restore, which
// gives every restored "Taste" a value (tests/plugin).

#include "ParameterWriteRace.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// JUCE's Linux message queue, what MessageManager::runDispatchLoopUntil runs
// (which exists only with JUCE_MODAL_LOOPS_PERMITTED, off in the plug-in's build).
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

// A processor that is nothing but its parameter state.
class StateOnlyProcessor : public juce::AudioProcessor
{
public:
    explicit StateOnlyProcessor (Layout layout) : state (*this, nullptr, "Parameters", std::move (layout)) {}

    const juce::String getName() const override { return "StateOnly"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState state;
};

std::unique_ptr<juce::AudioParameterFloat> levelParameter (const char* id)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID (id, 1), id,
                                                        juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f), 45.0f);
}

// Every raw value the state's own listeners (the editor's attachments among
// them) are told of a parameter.
struct StateListenerValues : juce::AudioProcessorValueTreeState::Listener
{
    StateListenerValues (juce::AudioProcessorValueTreeState& stateToWatch, const char* id) : state (stateToWatch), parameterId (id)
    {
        state.addParameterListener (parameterId, this);
    }

    ~StateListenerValues() override { state.removeParameterListener (parameterId, this); }

    void parameterChanged (const juce::String&, float raw) override { values.push_back (raw); }

    juce::AudioProcessorValueTreeState& state;
    juce::String parameterId;
    std::vector<float> values;
};

struct FlushCase
{
    const char* name;
    const char* child; // the parameter's child in the restored state
};

class ValueTreeStateFlush : public ::testing::TestWithParam<FlushCase> {};

TEST_P (ValueTreeStateFlush, AHostChangeWhileTheTreeIsWrittenStays)
{
    Layout layout;
    layout.add (levelParameter ("level"));
    StateOnlyProcessor processor (std::move (layout));
    auto& level = *processor.state.getParameter ("level");

    // The parameter is at its default 45, so restoring a child without a value
    // leaves the child so.
    const auto restored = juce::parseXML (juce::String ("<Parameters>") + GetParam().child + "</Parameters>");
    ASSERT_NE (restored, nullptr);
    processor.state.replaceState (juce::ValueTree::fromXml (*restored));
    const auto child = processor.state.state.getChildWithProperty ("id", "level");
    ASSERT_TRUE (child.isValid());

    level.setValueNotifyingHost (level.convertTo0to1 (20.0f)); // a change the tree has not received yet
    HostNotifications toHost (processor);
    StateListenerValues toListeners (processor.state, "level");
    HostSetsDuringTheWrite host (level, child, level.convertTo0to1 (80.0f));

    processor.state.copyState(); // writes 20 while the host sets 80
    ASSERT_TRUE (host.fired) << "the tree was not written";

    EXPECT_EQ (processor.state.getRawParameterValue ("level")->load(), 80.0f);
    EXPECT_EQ (toHost.values, std::vector<float> { level.convertTo0to1 (80.0f) });
    EXPECT_EQ (toListeners.values, std::vector<float> { 80.0f });
    EXPECT_EQ (static_cast<float> (processor.state.copyState().getChildWithProperty ("id", "level")["value"]), 80.0f);
}

INSTANTIATE_TEST_SUITE_P (Children, ValueTreeStateFlush,
    ::testing::Values (FlushCase { "ChildWithoutValue", R"(<PARAM id="level"/>)" },
                       FlushCase { "ChildWithValue", R"(<PARAM id="level" value="45.0"/>)" }),
    [] (const auto& info) { return std::string (info.param.name); });

// A parameter that lets the message loop run while the state adds it, as a
// host's message thread runs beside a constructor on another thread: its
// default is asked for while the state is being built, and the first time it
// dispatches messages until a timer started then, at the state's own rate,
// has fired (so any timer the state had started has fired too).
class ParameterThatLetsTimersRun : public juce::AudioParameterFloat
{
public:
    ParameterThatLetsTimersRun() : juce::AudioParameterFloat (juce::ParameterID ("late", 1), "late",
                                                              juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f), defaultRaw) {}

    float getDefaultValue() const override
    {
        if (! std::exchange (ranTimers, true))
            runTimersOnce();

        return convertTo0to1 (defaultRaw);
    }

    static constexpr float defaultRaw = 45.0f;
    static constexpr int stateTimerIntervalMs = 100; // the state's timer runs at 10 Hz

    mutable bool timerFired = false;

private:
    struct OneShot : juce::Timer
    {
        void timerCallback() override
        {
            stopTimer();
            fired = true;
        }

        bool fired = false;
    };

    void runTimersOnce() const
    {
        OneShot probe;
        probe.startTimer (stateTimerIntervalMs);
        const auto giveUpAt = juce::Time::getMillisecondCounter() + 30000;

        while (! probe.fired && juce::Time::getMillisecondCounter() < giveUpAt)
            if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);

        timerFired = probe.fired;
    }

    mutable bool ranTimers = false;
};

TEST (ValueTreeStateConstruction, EveryParameterHasItsValueInTheTreeFromTheStart)
{
    auto late = std::make_unique<ParameterThatLetsTimersRun>();
    auto* lateParameter = late.get();
    Layout layout;
    layout.add (levelParameter ("level"), std::move (late));
    StateOnlyProcessor processor (std::move (layout));
    ASSERT_TRUE (lateParameter->timerFired) << "the message loop ran no timer while the state was built";

    for (const char* id : { "level", "late" })
    {
        const auto child = processor.state.state.getChildWithProperty ("id", id);
        ASSERT_TRUE (child.isValid()) << id;
        EXPECT_TRUE (child.hasProperty ("value")) << id << ": " << child.toXmlString();
        EXPECT_EQ (static_cast<float> (child["value"]), 45.0f) << id;
    }

    EXPECT_TRUE (processor.state.copyState().getChildWithProperty ("id", "level").hasProperty ("value"));
}
} // namespace
