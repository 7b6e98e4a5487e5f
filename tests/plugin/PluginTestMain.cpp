#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

// JUCE is initialised once for the whole binary: parameterState starts a timer
// and the processor's parameters need the message manager. No display is
// needed; the message loop never runs, so only what the tests call happens.
int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
