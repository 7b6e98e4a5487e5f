/*
 * Checks TilvarOspenProcessor from the host's side: its fixed answers, its single program, its
 * buses and accepted layouts, and its one "Taste" parameter. The render tests feed odd-sized
 * blocks of seeded noise through the processor and through a SoundEngine driven sample by sample.
 * The engine runs under the same denormal mode, and the two outputs must agree bit for bit. Other
 * tests pin the once-per-block target update: on empty blocks, with non-finite values, with
 * running ramps and after preparing again. The last group uses AudioPathProbe to show that
 * processBlock neither allocates nor locks, and then shows that the probe sees each route it is
 * meant to catch.
 */
#include "AudioPathProbe.h"
#include "SameBits.h"
#include "TasteParameter.h"
#include "TilvarOspenProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Noise in [-1, 1] with every 97th sample a denormal, so that the flush-to-zero
// mode of the block matters for the output bits.
void fillSignal(juce::AudioBuffer<float>& buffer, std::mt19937& generator)
{
    // Seeded by the caller, so a given seed gives the same samples on every run.
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    // Sample indices 5, 102, 199 and so on get 1.0e-39f, which lies below FLT_MIN and is therefore
    // a denormal; every other sample is uniform noise.
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(channel, i, i % 97 == 5 ? 1.0e-39f : uniform(generator));
}

// Index of the first sample whose bits differ, or -1.
int firstDifference(const float* actual, const float* expected, int count)
{
    // Compares bit patterns, so +0 against -0 counts as a difference; a count of 0 returns -1.
    for (int i = 0; i < count; ++i)
        if (! sameBits(actual[i], expected[i]))
            return i;
    return -1;
}

// Exactly one main input bus and one main output bus, as checkBusesLayoutSupported and
// setBusesLayout receive them.
juce::AudioProcessor::BusesLayout makeLayout(const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(input);
    layout.outputBuses.add(output);
    return layout;
}
} // namespace

// ---- fixed answers ------------------------------------------------------------------------------

TEST(TilvarOspenProcessor, AnswersTheHostsFixedQuestions)
{
    TilvarOspenProcessor processor;

    EXPECT_EQ(processor.getName(), juce::String("TilvarOspen"));
    EXPECT_FALSE(processor.acceptsMidi());
    EXPECT_FALSE(processor.producesMidi());
    EXPECT_FALSE(processor.isMidiEffect());
    EXPECT_TRUE(processor.hasEditor());
    EXPECT_EQ(processor.getLatencySamples(), 0);
    EXPECT_FALSE(processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ(processor.getBypassParameter(), nullptr);

    // The tail is a fixed time, whatever rate the processor was prepared for.
    EXPECT_EQ(processor.getTailLengthSeconds(), 0.04);
    processor.prepareToPlay(96000.0, 64);
    EXPECT_EQ(processor.getTailLengthSeconds(), 0.04);
}

TEST(TilvarOspenProcessor, HasOneUnnamedProgramThatCannotChange)
{
    TilvarOspenProcessor processor;

    EXPECT_EQ(processor.getNumPrograms(), 1);
    // The out-of-range indices 1, 7 and -1 must neither select a program nor give it a name, just
    // as index 0 must not.
    for (int index : { 0, 1, 7, -1 })
    {
        processor.setCurrentProgram(index);
        processor.changeProgramName(index, "Renamed");
        EXPECT_EQ(processor.getCurrentProgram(), 0) << "after selecting " << index;
        EXPECT_TRUE(processor.getProgramName(index).isEmpty()) << "index " << index;
    }
    EXPECT_TRUE(processor.getProgramName(0).isEmpty());
}

TEST(TilvarOspenProcessor, DeclaresStereoInputAndOutputBuses)
{
    TilvarOspenProcessor processor;

    ASSERT_EQ(processor.getBusCount(true), 1);
    ASSERT_EQ(processor.getBusCount(false), 1);
    EXPECT_EQ(processor.getBus(true, 0)->getName(), juce::String("Input"));
    EXPECT_EQ(processor.getBus(false, 0)->getName(), juce::String("Output"));
    EXPECT_EQ(processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ(processor.getMainBusNumOutputChannels(), 2);
    EXPECT_TRUE(processor.getBus(true, 0)->isEnabled());
    EXPECT_TRUE(processor.getBus(false, 0)->isEnabled());
    EXPECT_FALSE(processor.canAddBus(true));
    EXPECT_FALSE(processor.canRemoveBus(false));
}

TEST(TilvarOspenProcessor, TasteIsTheOnlyParameter)
{
    TilvarOspenProcessor processor;

    ASSERT_EQ(processor.getParameters().size(), 1);
    // dynamic_cast checks that the single parameter is a float parameter; it must then be the same
    // object parameterState returns for "Taste".
    auto* taste = dynamic_cast<juce::AudioParameterFloat*>(processor.getParameters()[0]);
    ASSERT_NE(taste, nullptr);
    EXPECT_EQ(taste, processor.parameterState.getParameter("Taste"));

    EXPECT_EQ(taste->getParameterID(), juce::String("Taste"));
    // A maximum length of 100 asks for the full name without truncation.
    EXPECT_EQ(taste->getName(100), juce::String("Taste"));
    EXPECT_EQ(taste->getVersionHint(), 1);
    EXPECT_TRUE(taste->getLabel().isEmpty());
    EXPECT_TRUE(taste->isAutomatable());
    EXPECT_FALSE(taste->isMetaParameter());

    const auto& range = taste->range;
    EXPECT_EQ(range.start, 0.0f);
    EXPECT_EQ(range.end, 100.0f);
    EXPECT_EQ(range.interval, 0.1f);
    EXPECT_EQ(range.skew, 1.0f);
    EXPECT_FALSE(range.symmetricSkew);

    EXPECT_EQ(rawTaste(processor), 45.0f);
    // The normalised default is 45 over the range 0 to 100, that is 0.45.
    EXPECT_EQ(static_cast<juce::AudioProcessorParameter*>(taste)->getDefaultValue(), 0.45f);
    EXPECT_EQ(processor.parameterState.state.getType().toString(), juce::String("Parameters"));
}

// ---- bus layouts --------------------------------------------------------------------------------

struct LayoutCase
{
    const char* name;
    juce::AudioChannelSet input;
    juce::AudioChannelSet output;
    bool accepted;
};

std::ostream& operator<<(std::ostream& os, const LayoutCase& c)
{
    return os << c.name;
}

class ProcessorLayout : public testing::TestWithParam<LayoutCase>
{
};

TEST_P(ProcessorLayout, AcceptsOnlyStereoToStereoAndMonoToMono)
{
    const LayoutCase& c = GetParam();
    TilvarOspenProcessor processor;

    // Only the layout check is exercised here; the processor's own layout is left unchanged.
    EXPECT_EQ(processor.checkBusesLayoutSupported(makeLayout(c.input, c.output)), c.accepted);
}

// Discrete two-channel sets are refused while stereo is accepted, so the rule compares channel
// sets rather than channel counts.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ProcessorLayout,
    testing::Values(
        LayoutCase{ "StereoToStereo", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true },
        LayoutCase{ "MonoToMono", juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), true },
        LayoutCase{ "MonoToStereo", juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), false },
        LayoutCase{ "StereoToMono", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), false },
        LayoutCase{ "DisabledInputStereoOutput", juce::AudioChannelSet::disabled(), juce::AudioChannelSet::stereo(), false },
        LayoutCase{ "DisabledInputMonoOutput", juce::AudioChannelSet::disabled(), juce::AudioChannelSet::mono(), false },
        LayoutCase{ "StereoInputDisabledOutput", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled(), false },
        LayoutCase{ "BothDisabled", juce::AudioChannelSet::disabled(), juce::AudioChannelSet::disabled(), false },
        LayoutCase{ "FivePointOneBoth", juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), false },
        LayoutCase{ "StereoToFivePointOne", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::create5point1(), false },
        LayoutCase{ "FivePointOneToStereo", juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::stereo(), false },
        LayoutCase{ "LcrBoth", juce::AudioChannelSet::createLCR(), juce::AudioChannelSet::createLCR(), false },
        LayoutCase{ "DiscreteTwoBoth", juce::AudioChannelSet::discreteChannels(2), juce::AudioChannelSet::discreteChannels(2), false }),
    [](const testing::TestParamInfo<LayoutCase>& testInfo) { return std::string(testInfo.param.name); });

TEST(TilvarOspenProcessor, WrapperLayoutChangesFollowTheSameRule)
{
    TilvarOspenProcessor processor;

    // Switching to mono succeeds and the output bus shrinks to one channel.
    EXPECT_TRUE(processor.setBusesLayout(makeLayout(juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));
    EXPECT_EQ(processor.getMainBusNumOutputChannels(), 1);

    // A refused layout leaves the earlier mono layout in place, as the following check on the
    // output channel count shows.
    EXPECT_FALSE(processor.setBusesLayout(makeLayout(juce::AudioChannelSet::create5point1(),
                                                     juce::AudioChannelSet::create5point1())));
    EXPECT_EQ(processor.getMainBusNumOutputChannels(), 1);
}

// ---- block processing against a hand-driven engine ---------------------------------------------

struct BlockStep
{
    // May be 0, which exercises the per-block target update on a block that holds no samples.
    int samples;
    float taste; // raw value set before the block
};

struct RenderCase
{
    const char* name;
    int channels;
    double sampleRate;
};

std::ostream& operator<<(std::ostream& os, const RenderCase& c)
{
    return os << c.name;
}

class ProcessorRender : public testing::TestWithParam<RenderCase>
{
};

// Blocks of odd and empty sizes across the formant stage's 128-sample hops,
// with "Taste" changes that start ramps mid-stream and blocks that leave a
// running ramp alone.
const std::vector<BlockStep> renderSteps = {
    { 0, 45.0f },   { 1, 45.0f },    { 127, 45.0f },  { 128, 100.0f }, { 129, 100.0f },
    { 512, 0.0f },  { 1000, 12.3f }, { 64, 12.3f },   { 0, 99.9f },    { 2048, 99.9f },
    { 333, 50.0f }, { 4096, 50.0f }, { 700, 92.0f },
};

// Each step sets "Taste", processes a copy of fresh noise with one MIDI note, and rebuilds the
// expected output by hand from the saved input.
TEST_P(ProcessorRender, OutputMatchesTheEngineBitForBit)
{
    const RenderCase& c = GetParam();
    TilvarOspenProcessor processor;
    processor.prepareToPlay(c.sampleRate, 512);

    SoundEngine reference;
    reference.prepare(c.sampleRate);

    // A fixed seed gives reproducible input, so a failing sample position is the same on every
    // run.
    std::mt19937 generator(20240611u);
    bool wetHeard = false;
    int64_t position = 0;

    for (const BlockStep& step : renderSteps)
    {
        setTaste(processor, step.taste);
        // The snapped raw value, not step.taste, drives the reference; for example, 12.3 becomes
        // whatever float the parameter's 0.1 steps give.
        const float expectedRaw = rawTaste(processor);

        juce::AudioBuffer<float> buffer(c.channels, step.samples);
        fillSignal(buffer, generator);
        const juce::AudioBuffer<float> input(buffer);

        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.5f), 0);
        processor.processBlock(buffer, midi);
        // The processor must leave the MIDI buffer as it was, with its single note-on still
        // present.
        EXPECT_EQ(midi.getNumEvents(), 1);

        // The reference runs in the same floating-point mode as a block does.
        std::vector<std::vector<float>> expected(size_t(c.channels));
        {
            // ScopedNoDenormals gives the reference the same flush-to-zero behaviour as a
            // processed block, so the denormal samples produce matching bits.
            const juce::ScopedNoDenormals noDenormals;
            // The target is set once per block, before any sample, even when the block is empty,
            // and is scaled by one hundredth: 45 becomes 0.45.
            reference.setTargetAmount(expectedRaw * 0.01f);
            for (int ch = 0; ch < c.channels; ++ch)
                expected[size_t(ch)].assign(input.getReadPointer(ch), input.getReadPointer(ch) + step.samples);

            for (int i = 0; i < step.samples; ++i)
            {
                float left = 0.0f;
                float right = 0.0f;
                // With two or more channels the engine hears the mid signal, (l + r) / 2, and each
                // side adds its gated wet output to its own dry sample.
                if (c.channels >= 2)
                {
                    const float l = input.getSample(0, i);
                    const float r = input.getSample(1, i);
                    const float g = reference.processSample((l + r) * 0.5f, left, right);
                    expected[0][size_t(i)] = g * left + l;
                    expected[1][size_t(i)] = g * right + r;
                }
                else
                {
                    // A mono block averages the engine's two wet outputs back to one and adds the
                    // dry sample.
                    const float x = input.getSample(0, i);
                    const float g = reference.processSample(x, left, right);
                    expected[0][size_t(i)] = ((left + right) * 0.5f) * g + x;
                }
            }
        }

        // The targets are compared bit for bit so that any difference in the scaling shows.
        EXPECT_TRUE(sameBits(processor.engine.targetAmount, reference.targetAmount)) << "block at " << position;
        for (int ch = 0; ch < c.channels; ++ch)
        {
            const int diff = firstDifference(buffer.getReadPointer(ch), expected[size_t(ch)].data(), step.samples);
            // The streamed message runs only when the assertion fails, so diff is never -1 when it
            // indexes the buffers.
            ASSERT_EQ(diff, -1) << "channel " << ch << ", sample " << position + diff << ": got "
                                << buffer.getSample(ch, diff) << ", want " << expected[size_t(ch)][size_t(diff)];
            // Only the first two channels are scanned for wet signal, since later channels are
            // expected to pass through untouched.
            if (ch < 2)
                for (int i = 0; i < step.samples; ++i)
                    wetHeard = wetHeard || ! sameBits(buffer.getSample(ch, i), input.getSample(ch, i));
        }
        // Running sample position across blocks, used only to place failures in the whole stream.
        position += step.samples;
    }

    // Guards against a comparison of two silent engines.
    EXPECT_TRUE(wetHeard);
}

INSTANTIATE_TEST_SUITE_P(
    Channels, ProcessorRender,
    testing::Values(RenderCase{ "Stereo44100", 2, 44100.0 },
                    RenderCase{ "Mono48000", 1, 48000.0 },
                    RenderCase{ "ThreeChannels44100", 3, 44100.0 },
                    RenderCase{ "Stereo96000", 2, 96000.0 }),
    [](const testing::TestParamInfo<RenderCase>& testInfo) { return std::string(testInfo.param.name); });

// At "Taste" 100 the first channel must change, which proves the effect is active, while channels
// 2 to 4 must keep every bit.
TEST(TilvarOspenProcessor, ChannelsFromTheThirdOnPassUntouched)
{
    TilvarOspenProcessor processor;
    processor.prepareToPlay(44100.0, 512);
    setTaste(processor, 100.0f);

    std::mt19937 generator(7u);
    juce::AudioBuffer<float> buffer(5, 3000);
    fillSignal(buffer, generator);
    const juce::AudioBuffer<float> input(buffer);
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);

    for (int ch = 2; ch < 5; ++ch)
        EXPECT_EQ(firstDifference(buffer.getReadPointer(ch), input.getReadPointer(ch), 3000), -1) << "channel " << ch;
    EXPECT_NE(firstDifference(buffer.getReadPointer(0), input.getReadPointer(0), 3000), -1);
}

// ---- the once-per-block target update ------------------------------------------------------------

struct EmptyBlockCase
{
    const char* name;
    int channels;
    int samples;
};

std::ostream& operator<<(std::ostream& os, const EmptyBlockCase& c)
{
    return os << c.name;
}

class ProcessorEmptyBlock : public testing::TestWithParam<EmptyBlockCase>
{
};

TEST_P(ProcessorEmptyBlock, StillSetsTheTargetAndTouchesNoSample)
{
    const EmptyBlockCase& c = GetParam();
    TilvarOspenProcessor processor;
    processor.prepareToPlay(48000.0, 512);
    setTaste(processor, 70.0f);

    juce::AudioBuffer<float> buffer(c.channels, c.samples);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);

    // The target follows the parameter even though the block carries no samples.
    EXPECT_EQ(processor.engine.targetAmount, 70.0f * 0.01f);
    // No sample has run since preparing, so the ramp has not moved the current amount off 0.
    EXPECT_EQ(processor.engine.currentAmount, 0.0f);
    // The ramp waits, whole, for the first sample of the next non-empty block.
    EXPECT_EQ(processor.engine.rampRemaining, processor.engine.rampLength);
    if (c.channels > 0)
    {
        EXPECT_FALSE(buffer.hasBeenCleared()) << "a write pointer was taken";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, ProcessorEmptyBlock,
    testing::Values(EmptyBlockCase{ "StereoNoSamples", 2, 0 },
                    EmptyBlockCase{ "MonoNoSamples", 1, 0 },
                    EmptyBlockCase{ "NoChannels", 0, 256 },
                    EmptyBlockCase{ "NoChannelsNoSamples", 0, 0 }),
    [](const testing::TestParamInfo<EmptyBlockCase>& testInfo) { return std::string(testInfo.param.name); });

struct AmountCase
{
    const char* name;
    float taste;
    float amount;
};

std::ostream& operator<<(std::ostream& os, const AmountCase& c)
{
    return os << c.name;
}

class ProcessorAmount : public testing::TestWithParam<AmountCase>
{
};

// An empty block is enough to set the target; sameBits requires the exact float the scaling
// produces.
TEST_P(ProcessorAmount, TasteTimesOneHundredthIsTheTarget)
{
    const AmountCase& c = GetParam();
    TilvarOspenProcessor processor;
    processor.prepareToPlay(44100.0, 512);
    setTaste(processor, c.taste);

    juce::AudioBuffer<float> buffer(2, 0);
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);

    EXPECT_TRUE(sameBits(processor.engine.targetAmount, c.amount))
        << "target " << processor.engine.targetAmount << ", want " << c.amount;
}

INSTANTIATE_TEST_SUITE_P(
    Values, ProcessorAmount,
    testing::Values(AmountCase{ "Zero", 0.0f, 0.0f },
                    AmountCase{ "Hundred", 100.0f, 1.0f },
                    AmountCase{ "Default", 45.0f, 0.45f }),
    [](const testing::TestParamInfo<AmountCase>& testInfo) { return std::string(testInfo.param.name); });

// A host may send a normalised value that is not a number (VST 2.4 setParameter,
// VST3 parameter changes, automation). Every such path ends in the parameter's
// setValue; "Taste" keeps its value, and the saved state with it.
TEST(TilvarOspenProcessor, NonFiniteValueFromAHostLeavesTasteAsItWas)
{
    // Both signs of quiet NaN and both infinities are tried.
    const float values[] = { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };

    for (const float value : values)
    {
        // Both the plain setValue and the notifying path must reject the value.
        for (const bool notifying : { true, false })
        {
            SCOPED_TRACE(testing::Message() << value << (notifying ? " with notification" : " set alone"));
            TilvarOspenProcessor processor;
            setTaste(processor, 62.3f);
            juce::AudioProcessorParameter& parameter = *processor.parameterState.getParameter("Taste");
            const float normalisedBefore = parameter.getValue();
            const float rawBefore = rawTaste(processor);
            juce::MemoryBlock stateBefore;
            // The state is saved first, so the comparison afterwards also covers the value held in
            // the tree.
            processor.getStateInformation(stateBefore);

            if (notifying)
                parameter.setValueNotifyingHost(value);
            else
                parameter.setValue(value);

            // Compared by bits because a NaN that slipped through would never compare equal under
            // ==.
            EXPECT_TRUE(sameBits(parameter.getValue(), normalisedBefore)) << parameter.getValue();
            EXPECT_TRUE(sameBits(rawTaste(processor), rawBefore)) << rawTaste(processor);
            juce::MemoryBlock stateAfter;
            processor.getStateInformation(stateAfter);
            EXPECT_EQ(stateAfter, stateBefore);
        }
    }
}

// Whatever left a non-finite number in the raw value the block reads (here put
// there directly), the engine keeps its target and the output stays finite.
TEST(TilvarOspenProcessor, ProcessBlockNeverHandsTheEngineANonFiniteAmount)
{
    TilvarOspenProcessor processor;
    processor.prepareToPlay(48000.0, 512);
    std::mt19937 generator(7u);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    fillSignal(buffer, generator);
    processor.processBlock(buffer, midi);
    // The first block sets the target from the default of 45.
    ASSERT_EQ(processor.engine.targetAmount, 0.45f);

    for (const float raw : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE(raw);
        // Stores straight into the raw atomic, bypassing the setValue checks that the test above
        // covers.
        processor.parameterState.getRawParameterValue("Taste")->store(raw);
        for (int block = 0; block < 8; ++block)
        {
            fillSignal(buffer, generator);
            processor.processBlock(buffer, midi);
            // Each non-finite raw value leaves the last finite target of 0.45 in place, block
            // after block.
            EXPECT_EQ(processor.engine.targetAmount, 0.45f);
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    ASSERT_TRUE(std::isfinite(buffer.getSample(channel, i))) << "block " << block << ", sample " << i;
        }
    }
}

TEST(TilvarOspenProcessor, UnchangedTasteLeavesARunningRampAlone)
{
    TilvarOspenProcessor processor;
    processor.prepareToPlay(44100.0, 512);
    const int32_t rampLength = processor.engine.rampLength;
    // The ramp must outlast the two 200-sample blocks that follow, so that it is still running
    // when "Taste" changes.
    ASSERT_GT(rampLength, 400);

    juce::AudioBuffer<float> buffer(2, 200);
    juce::MidiBuffer midi;
    buffer.clear();
    // The first block after preparing moves the target from 0 to the default 0.45, which starts
    // the ramp.
    processor.processBlock(buffer, midi);
    EXPECT_EQ(processor.engine.rampRemaining, rampLength - 200);

    buffer.clear();
    processor.processBlock(buffer, midi);
    EXPECT_EQ(processor.engine.rampRemaining, rampLength - 400);

    setTaste(processor, 60.0f);
    buffer.clear();
    processor.processBlock(buffer, midi);
    // The new target restarts the ramp at full length, and the 200 samples of this block then
    // count it down to rampLength - 200.
    EXPECT_EQ(processor.engine.rampRemaining, rampLength - 200) << "a new value restarts the ramp";
}

TEST(TilvarOspenProcessor, PreparingAgainFollowsTheNewRateAndResetsTheAmount)
{
    TilvarOspenProcessor processor;
    processor.prepareToPlay(44100.0, 512);

    juce::AudioBuffer<float> buffer(2, 4000);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
    // 4000 samples at 44.1 kHz are enough for the ramp to finish at the default amount.
    ASSERT_EQ(processor.engine.currentAmount, 0.45f);

    processor.releaseResources();
    processor.prepareToPlay(96000.0, 128);

    EXPECT_EQ(processor.engine.sampleRate, 96000.0);
    // 2880 samples at 96 kHz is 30 ms of ramp.
    EXPECT_EQ(processor.engine.rampLength, 2880);
    EXPECT_EQ(processor.engine.currentAmount, 0.0f);
    EXPECT_EQ(processor.engine.targetAmount, 0.0f);
    EXPECT_EQ(rawTaste(processor), 45.0f) << "preparing leaves the parameter alone";
}

// ---- the audio path allocates nothing and locks nothing ------------------------------------------

// Between blocks, "Taste" changes and a saved state is restored on other
// threads, as a host's editor or project loading does; the audio thread
// still allocates, frees and locks nothing.
TEST(TilvarOspenProcessor, ProcessBlockNeitherAllocatesNorLocks)
{
    // The probe is constructed only around processBlock on this thread; the setTaste and restore
    // threads are joined before each block and are not counted, because the probe's tallies are
    // per thread.
    TilvarOspenProcessor processor;
    processor.prepareToPlay(44100.0, 512);

    juce::MemoryBlock savedAt80;
    setTaste(processor, 80.0f);
    processor.getStateInformation(savedAt80);

    std::mt19937 generator(99u);
    juce::AudioBuffer<float> stereo(2, 512);
    juce::AudioBuffer<float> mono(1, 300);
    juce::AudioBuffer<float> wide(4, 257);
    // The shapes cover stereo, mono, a four-channel buffer, an empty buffer and a buffer without
    // channels.
    juce::AudioBuffer<float> empty(2, 0);
    juce::AudioBuffer<float> none(0, 64);
    juce::MidiBuffer midi;
    // Space for MIDI events is reserved outside the probe, before any block runs.
    midi.ensureSize(64);

    int64_t allocations = 0;
    int64_t deallocations = 0;
    int64_t locks = 0;
    const float tastes[] = { 45.0f, 100.0f, 0.0f, 33.3f, 92.0f };

    // Enough samples for many 128-sample frame hops in every voice.
    for (int round = 0; round < 20; ++round)
    {
        std::thread([&] { setTaste(processor, tastes[round % 5]); }).join();
        // Restores run in rounds 3, 7, 11, 15 and 19; the last one comes after the final taste
        // change, which is why "Taste" ends at 80.
        if (round % 4 == 3)
            std::thread([&] { processor.setStateInformation(savedAt80.getData(), int(savedAt80.getSize())); }).join();
        for (juce::AudioBuffer<float>* buffer : { &stereo, &mono, &wide, &empty, &none })
        {
            fillSignal(*buffer, generator);
            // Constructed after fillSignal, so only the processBlock call falls inside the counted
            // span.
            const AudioPathProbe probe;
            processor.processBlock(*buffer, midi);
            allocations += probe.allocations();
            deallocations += probe.deallocations();
            locks += probe.locks();
        }
    }

    EXPECT_EQ(rawTaste(processor), 80.0f) << "the last restore sets Taste";
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(deallocations, 0);
    EXPECT_EQ(locks, 0);
}

// The probe itself must see every route it is meant to catch, or the test
// above proves nothing. Each case makes its allocations (and frees them
// again) with the probe alive; volatile keeps the compiler from dropping
// a pair it could prove unused.
enum class Counted
{
    exactly,
    atLeast // the build decides how many more: a Debug JUCE allocates more for an AudioBuffer
};

// The counts a route is expected to produce while a probe is alive.
struct ProbeRoute
{
    const char* name;
    void (*run)();
    int64_t allocations;
    int64_t deallocations;
    int64_t locks;
    Counted allocationsCounted = Counted::exactly; // allocations and deallocations
};

std::ostream& operator<<(std::ostream& os, const ProbeRoute& route)
{
    return os << route.name;
}

// Storing the pointer through a volatile variable forces the value to exist, so the allocation it
// came from cannot be optimised away.
template <typename T>
T* keep(T* p)
{
    T* volatile kept = p;
    return kept;
}

class AudioPathProbeRoute : public testing::TestWithParam<ProbeRoute>
{
};

TEST_P(AudioPathProbeRoute, CountsTheRoute)
{
    const ProbeRoute& route = GetParam();
    int64_t allocations = 0;
    int64_t deallocations = 0;
    int64_t locks = 0;
    {
        // The counts are read while the probe is still alive; the assertions come after the scope,
        // so anything gtest allocates or locks while reporting is not counted.
        const AudioPathProbe probe;
        route.run();
        allocations = probe.allocations();
        deallocations = probe.deallocations();
        locks = probe.locks();
    }

    if (route.allocationsCounted == Counted::atLeast)
    {
        EXPECT_GE(allocations, route.allocations);
        EXPECT_GE(deallocations, route.deallocations);
    }
    else
    {
        EXPECT_EQ(allocations, route.allocations);
        EXPECT_EQ(deallocations, route.deallocations);
    }
    EXPECT_EQ(locks, route.locks);
}

// new std::vector<int>(10) allocates twice: once for the vector object and once for its ten ints.
INSTANTIATE_TEST_SUITE_P(
    Routes, AudioPathProbeRoute,
    testing::Values(
        ProbeRoute { "OperatorNew", [] { delete keep(new std::vector<int>(10)); }, 2, 2, 0 },
        ProbeRoute { "AlignedOperatorNew", [] {
            // alignas(64) is above the usual default new alignment of 16, so the aligned forms of
            // new and delete are used.
            struct alignas(64) Block { float samples[16]; };
            delete keep(new Block); }, 1, 1, 0 },
        // HeapBlock lies under AudioBuffer and MemoryBlock: malloc, calloc and realloc.
        ProbeRoute { "HeapBlockMalloc", [] { juce::HeapBlock<float> block(256); keep(block.get()); }, 1, 1, 0 },
        ProbeRoute { "HeapBlockCalloc", [] { juce::HeapBlock<float> block(256, true); keep(block.get()); }, 1, 1, 0 },
        ProbeRoute { "HeapBlockRealloc", [] {
            juce::HeapBlock<float> block(16);
            block.realloc(4096);
            // The initial block and the realloc count as two allocations, with one free when the
            // block is destroyed.
            keep(block.get()); }, 2, 1, 0 },
        ProbeRoute { "AudioBuffer", [] { juce::AudioBuffer<float> buffer(2, 512); keep(&buffer); }, 1, 1, 0, Counted::atLeast },
        ProbeRoute { "PosixMemalign", [] {
            void* p = nullptr;
            if (posix_memalign(&p, 64, 1024) == 0)
                std::free(keep(p)); }, 1, 1, 0 },
        ProbeRoute { "AlignedAlloc", [] { std::free(keep(std::aligned_alloc(64, 1024))); }, 1, 1, 0 },
        ProbeRoute { "FreeOfNullReleasesNothing", [] { std::free(keep<void>(nullptr)); }, 0, 0, 0 },
        ProbeRoute { "CriticalSection", [] {
            juce::CriticalSection section;
            // ScopedLock locks the section once; the unlock is not counted.
            const juce::ScopedLock lock(section); }, 0, 0, 1 },
        ProbeRoute { "MutexTryLock", [] {
            std::mutex mutex;
            // try_lock on an uncontended mutex succeeds and reaches the lock count through
            // pthread_mutex_trylock.
            if (mutex.try_lock())
                mutex.unlock(); }, 0, 0, 1 }),
    [](const testing::TestParamInfo<ProbeRoute>& testInfo) { return std::string(testInfo.param.name); });
