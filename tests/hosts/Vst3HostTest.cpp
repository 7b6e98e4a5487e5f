// Loads the built TilvarOspen.vst3 the way a VST3 host does and checks what a
// host sees: the factory, the two classes, the parameters, units and programs,
// the component state, the bus layouts, audio processing and the wrapper's
// bypass.

#include "AudioPathProbe.h"
#include "AudioThreadCounts.h"
#include "ForEachCommittedInput.h"
#include "FreshStateBlob.h"
#include "PeakVirtualMemory.h"
#include "RegressionInput.h"
#include "StateBlob.h"
#include "StatesWithoutUsableTaste.h"
#include "StereoToneBlocks.h"
#include "Vst3HostApplication.h"
#include "Vst3Instance.h"
#include "Vst3MemoryStream.h"
#include "Vst3Module.h"
#include "Vst3ParameterChanges.h"
#include "Vst3QueryInterface.h"
#include "Vst3StereoProcessData.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef TILVAR_VST3_MODULE
#error "TILVAR_VST3_MODULE must name the shared library inside the built TilvarOspen.vst3 bundle"
#endif

using namespace Steinberg;

namespace
{
using ClassId = std::array<std::uint8_t, 16>;

// Both class identifiers are the words (0xABCDEF01, 0x9182FAEB or 0x1234ABCD,
// "Vrdk", "TlOp"). Windows lays the first two words out in COM order, every
// other platform stores the four words big-endian.
#if COM_COMPATIBLE
constexpr ClassId componentClassId { 0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA,
                                     0x56, 0x72, 0x64, 0x6B, 0x54, 0x6C, 0x4F, 0x70 };
constexpr ClassId controllerClassId { 0x01, 0xEF, 0xCD, 0xAB, 0x34, 0x12, 0xCD, 0xAB,
                                      0x56, 0x72, 0x64, 0x6B, 0x54, 0x6C, 0x4F, 0x70 };
#else
constexpr ClassId componentClassId { 0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB,
                                     0x56, 0x72, 0x64, 0x6B, 0x54, 0x6C, 0x4F, 0x70 };
constexpr ClassId controllerClassId { 0xAB, 0xCD, 0xEF, 0x01, 0x12, 0x34, 0xAB, 0xCD,
                                      0x56, 0x72, 0x64, 0x6B, 0x54, 0x6C, 0x4F, 0x70 };
#endif

constexpr uint32 manufacturerCode = 0x5672646B; // "Vrdk"
constexpr uint32 pluginCode = 0x546C4F70;       // "TlOp"

constexpr Vst::ParamID tasteId = Vst3Instance::tasteId;
constexpr Vst::ParamID bypassId = 0x62797073;  // "byps"
constexpr Vst::ProgramListID programListId = 0x70727374; // "prst"

constexpr double sampleRate = 44100.0;
constexpr int32 blockSize = 512;

ClassId toClassId (const TUID tuid)
{
    ClassId id {};
    std::memcpy (id.data(), tuid, id.size());
    return id;
}

// VST3 wide strings are UTF-16; every text this plug-in publishes is ASCII.
std::string toAscii (const Vst::TChar* text)
{
    std::string result;

    for (; *text != 0; ++text)
        result += *text < 0x80 ? static_cast<char> (*text) : '?';

    return result;
}

//==============================================================================
class Vst3ModuleTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { module = std::make_unique<Vst3Module> (TILVAR_VST3_MODULE); }
    static void TearDownTestSuite() { module.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE (module->error.empty()) << TILVAR_VST3_MODULE << ": " << module->error;
    }

    static std::unique_ptr<Vst3Module> module;
};

std::unique_ptr<Vst3Module> Vst3ModuleTest::module;

TEST_F (Vst3ModuleTest, ExportsTheLinuxEntryPointsAndTheFactory)
{
    EXPECT_NE (module->symbol ("GetPluginFactory"), nullptr);
    EXPECT_NE (module->symbol ("ModuleEntry"), nullptr);
    EXPECT_NE (module->symbol ("ModuleExit"), nullptr);
    // InitDll and ExitDll are the Windows entry points; a Linux module has none.
    EXPECT_EQ (module->symbol ("InitDll"), nullptr);
    EXPECT_EQ (module->symbol ("ExitDll"), nullptr);
}

TEST_F (Vst3ModuleTest, EveryGetPluginFactoryCallGivesANewFactoryWithOneReference)
{
    using GetFactoryFunction = IPluginFactory* (PLUGIN_API*) ();
    auto getFactory = reinterpret_cast<GetFactoryFunction> (module->symbol ("GetPluginFactory"));
    ASSERT_NE (getFactory, nullptr);

    IPluginFactory* first = getFactory();
    IPluginFactory* second = getFactory();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_NE (first, second);
    EXPECT_EQ (first->release(), 0u);
    EXPECT_EQ (second->release(), 0u);
}

TEST_F (Vst3ModuleTest, FactoryInfoNamesTheVendorOnly)
{
    PFactoryInfo info {};
    ASSERT_EQ (module->factory->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "Vardek");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, 16); // kUnicode
}

TEST_F (Vst3ModuleTest, FactoryOffersTheComponentAndTheControllerOnly)
{
    std::string categories;

    for (int32 i = 0; i < module->factory->countClasses(); ++i)
    {
        PClassInfo info {};
        if (module->factory->getClassInfo (i, &info) == kResultOk)
            categories += std::string (categories.empty() ? "" : ", ") + info.category;
    }

    EXPECT_EQ (categories, "Audio Module Class, Component Controller Class");
    EXPECT_EQ (module->factory->countClasses(), 2);
}

//==============================================================================
struct ExpectedClass
{
    int32 index;
    const char* category;
    ClassId id;
    uint32 secondWord;
};

std::ostream& operator<< (std::ostream& os, const ExpectedClass& c) { return os << c.category; }

class Vst3ClassTest : public Vst3ModuleTest, public ::testing::WithParamInterface<ExpectedClass> {};

TEST_P (Vst3ClassTest, AllThreeClassInfoFormsDescribeTheClass)
{
    const auto& expected = GetParam();

    PClassInfo info {};
    ASSERT_EQ (module->factory->getClassInfo (expected.index, &info), kResultOk);
    EXPECT_EQ (toClassId (info.cid), expected.id);
    EXPECT_STREQ (info.category, expected.category);
    EXPECT_STREQ (info.name, "TilvarOspen");
    EXPECT_EQ (info.cardinality, 0x7FFFFFFF);

    // The same identifier read as the four 32-bit words, whatever the byte order.
    const auto words = FUID::fromTUID (info.cid);
    EXPECT_EQ (words.getLong1(), 0xABCDEF01u);
    EXPECT_EQ (words.getLong2(), expected.secondWord);
    EXPECT_EQ (words.getLong3(), manufacturerCode);
    EXPECT_EQ (words.getLong4(), pluginCode);

    auto factory2 = queryAs<IPluginFactory2> (module->factory);
    ASSERT_TRUE (factory2);
    PClassInfo2 info2 {};
    ASSERT_EQ (factory2->getClassInfo2 (expected.index, &info2), kResultOk);
    EXPECT_EQ (toClassId (info2.cid), expected.id);
    EXPECT_STREQ (info2.category, expected.category);
    EXPECT_STREQ (info2.name, "TilvarOspen");
    EXPECT_EQ (info2.cardinality, 0x7FFFFFFF);
    EXPECT_EQ (info2.classFlags, 0u);
    EXPECT_STREQ (info2.subCategories, "Fx");
    EXPECT_STREQ (info2.vendor, "Vardek");
    EXPECT_STREQ (info2.version, "0.1.0");
    EXPECT_STREQ (info2.sdkVersion, "VST 3.8.0");

    auto factory3 = queryAs<IPluginFactory3> (module->factory);
    ASSERT_TRUE (factory3);
    PClassInfoW infoW {};
    ASSERT_EQ (factory3->getClassInfoUnicode (expected.index, &infoW), kResultOk);
    EXPECT_EQ (toClassId (infoW.cid), expected.id);
    EXPECT_STREQ (infoW.category, expected.category);
    EXPECT_EQ (toAscii (infoW.name), "TilvarOspen");
    EXPECT_EQ (infoW.cardinality, 0x7FFFFFFF);
    EXPECT_EQ (infoW.classFlags, 0u);
    EXPECT_STREQ (infoW.subCategories, "Fx");
    EXPECT_EQ (toAscii (infoW.vendor), "Vardek");
    EXPECT_EQ (toAscii (infoW.version), "0.1.0");
    EXPECT_EQ (toAscii (infoW.sdkVersion), "VST 3.8.0");
}

INSTANTIATE_TEST_SUITE_P (BothClasses, Vst3ClassTest,
    ::testing::Values (ExpectedClass { 0, "Audio Module Class", componentClassId, 0x9182FAEB },
                       ExpectedClass { 1, "Component Controller Class", controllerClassId, 0x1234ABCD }),
    [] (const auto& info) { return info.param.index == 0 ? std::string ("Component") : std::string ("Controller"); });

//==============================================================================
// One plug-in instance set up as a host sets it up (Vst3Instance): the
// component created and initialised, its controller created from the class ID
// it names, initialised, and the two connected to each other. The tests drive
// the parts themselves; processing starts only where a test starts it
// (startProcessing), and the instance stops it when the test ends.
class Vst3InstanceTest : public Vst3ModuleTest
{
protected:
    void SetUp() override
    {
        Vst3ModuleTest::SetUp();
        ASSERT_FALSE (HasFatalFailure());

        instance = std::make_unique<Vst3Instance> (*module, host);
        ASSERT_TRUE (instance->error.empty()) << instance->error;
        ASSERT_EQ (toClassId (instance->componentClassId), componentClassId);
        ASSERT_EQ (toClassId (instance->controllerClassId), controllerClassId);

        component = instance->component();
        controller = instance->controller();
        processor = instance->processor();
    }

    void TearDown() override
    {
        processor = nullptr;
        controller = nullptr;
        component = nullptr;
        instance.reset();
    }

    std::vector<std::uint8_t> saveComponentState()
    {
        Vst3MemoryStream stream;
        EXPECT_EQ (component->getState (&stream), kResultOk);
        return stream.bytes;
    }

    Vst::ParameterInfo parameterWithId (Vst::ParamID id)
    {
        if (const auto info = instance->parameterWhere ([id] (const Vst::ParameterInfo& i) { return i.id == id; }))
            return *info;

        ADD_FAILURE() << "no parameter with ID " << id;
        return {};
    }

    Vst3HostApplication host;
    std::unique_ptr<Vst3Instance> instance;
    IPtr<Vst::IComponent> component;
    IPtr<Vst::IEditController> controller;
    IPtr<Vst::IAudioProcessor> processor;
};

TEST_F (Vst3InstanceTest, HasOneStereoInputAndOneStereoOutputAndNoEventBuses)
{
    EXPECT_EQ (component->getBusCount (Vst::kAudio, Vst::kInput), 1);
    EXPECT_EQ (component->getBusCount (Vst::kAudio, Vst::kOutput), 1);
    EXPECT_EQ (component->getBusCount (Vst::kEvent, Vst::kInput), 0);
    EXPECT_EQ (component->getBusCount (Vst::kEvent, Vst::kOutput), 0);

    for (auto [direction, name] : { std::pair { Vst::kInput, "Input" }, std::pair { Vst::kOutput, "Output" } })
    {
        Vst::BusInfo info {};
        ASSERT_EQ (component->getBusInfo (Vst::kAudio, direction, 0, info), kResultOk);
        EXPECT_EQ (toAscii (info.name), name);
        EXPECT_EQ (info.channelCount, 2);
        EXPECT_EQ (info.busType, Vst::kMain);
        EXPECT_NE (info.flags & Vst::BusInfo::kDefaultActive, 0u);
    }
}

struct ExpectedParameter
{
    Vst::ParamID id;
    const char* title;
    int32 stepCount;
    double defaultValue;
    int32 flags;
};

TEST_F (Vst3InstanceTest, ListsTasteAndTheWrappersBypassOnly)
{
    const ExpectedParameter expected[] {
        { tasteId, "Taste", 0, static_cast<double> (0.45f), Vst::ParameterInfo::kCanAutomate },
        { bypassId, "Bypass", 1, 0.0, Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsBypass },
    };

    ASSERT_EQ (controller->getParameterCount(), 2);
    // The host tests know "Taste" by Vst3Instance::tasteId.
    EXPECT_EQ (instance->parameterWithTitle ("Taste"), tasteId);

    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.title);
        const auto info = parameterWithId (e.id);
        EXPECT_EQ (info.id, e.id);
        EXPECT_EQ (toAscii (info.title), e.title);
        EXPECT_EQ (toAscii (info.shortTitle), e.title);
        EXPECT_EQ (toAscii (info.units), "");
        EXPECT_EQ (info.stepCount, e.stepCount);
        EXPECT_EQ (info.defaultNormalizedValue, e.defaultValue);
        EXPECT_EQ (info.flags, e.flags);
        EXPECT_EQ (info.unitId, Vst::kRootUnitId);
        EXPECT_EQ (controller->getParamNormalized (e.id), e.defaultValue);
    }

    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        ASSERT_EQ (controller->getParameterInfo (i, info), kResultOk);
        EXPECT_EQ (info.flags & Vst::ParameterInfo::kIsProgramChange, 0) << "parameter " << info.id;
    }
}

TEST_F (Vst3InstanceTest, HasTheRootUnitWithOneUnnamedFactoryProgram)
{
    auto units = queryAs<Vst::IUnitInfo> (controller);
    ASSERT_TRUE (units);

    ASSERT_EQ (units->getUnitCount(), 1);
    Vst::UnitInfo unit {};
    ASSERT_EQ (units->getUnitInfo (0, unit), kResultOk);
    EXPECT_EQ (unit.id, Vst::kRootUnitId);
    EXPECT_EQ (unit.parentUnitId, Vst::kNoParentUnitId);
    EXPECT_EQ (toAscii (unit.name), "Root Unit");
    EXPECT_EQ (unit.programListId, programListId);

    ASSERT_EQ (units->getProgramListCount(), 1);
    Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), kResultOk);
    EXPECT_EQ (list.id, programListId);
    EXPECT_EQ (toAscii (list.name), "Factory Presets");
    EXPECT_EQ (list.programCount, 1);

    Vst::String128 programName {};
    programName[0] = 'x';
    ASSERT_EQ (units->getProgramName (programListId, 0, programName), kResultOk);
    EXPECT_EQ (toAscii (programName), "");
}

TEST_F (Vst3InstanceTest, ComponentStateIsTheFreshBlobFollowedByTheWrappersPrivatePart)
{
    const auto state = saveComponentState();

    ASSERT_EQ (state.size(), 165u);
    EXPECT_EQ (StateBlob::leadingBlob (state),
               std::vector<std::uint8_t> (FreshStateBlob::bytes.begin(), FreshStateBlob::bytes.end()));
    const std::string marker = "JUCEPrivateData";
    EXPECT_EQ (std::string (state.end() - static_cast<std::ptrdiff_t> (marker.size()), state.end()), marker);
}

TEST_F (Vst3InstanceTest, SavedStateRestoresUnchanged)
{
    const auto saved = saveComponentState();

    Vst3MemoryStream stream (saved);
    ASSERT_EQ (component->setState (&stream), kResultOk);

    EXPECT_EQ (saveComponentState(), saved);
}

// A host reopening a project hands the stored state to the component and then
// to the controller; "Taste" must follow it in both. The stored value differs
// from the default only in the digits, so the blob keeps its length. A state
// stored without the wrapper's private part reaches the processor whole.
class Vst3RestoreTest : public Vst3InstanceTest, public ::testing::WithParamInterface<bool> {};

TEST_P (Vst3RestoreTest, RestoredTasteReachesComponentAndController)
{
    const bool withPrivatePart = GetParam();

    auto stored = saveComponentState();
    ASSERT_EQ (stored.size(), 165u);
    std::memcpy (stored.data() + FreshStateBlob::tasteValueOffset, "80.0", 4);

    if (! withPrivatePart)
        stored.resize (FreshStateBlob::bytes.size());

    Vst3MemoryStream forComponent (stored);
    ASSERT_EQ (component->setState (&forComponent), kResultOk);
    Vst3MemoryStream forController (stored);
    ASSERT_EQ (controller->setComponentState (&forController), kResultOk);

    EXPECT_EQ (controller->getParamNormalized (tasteId), static_cast<double> (0.8f));

    const auto resaved = saveComponentState();
    ASSERT_EQ (resaved.size(), 165u);
    EXPECT_EQ (StateBlob::leadingBlob (resaved), StateBlob::forTaste ("80.0"));
}

INSTANTIATE_TEST_SUITE_P (StoredState, Vst3RestoreTest, ::testing::Bool(),
    [] (const auto& info) { return info.param ? std::string ("WithPrivatePart") : std::string ("BlobOnly"); });

struct ExpectedLayout
{
    const char* name;
    Vst::SpeakerArrangement input;
    Vst::SpeakerArrangement output;
    tresult result;
};

std::ostream& operator<< (std::ostream& os, const ExpectedLayout& l) { return os << l.name; }

class Vst3LayoutTest : public Vst3InstanceTest, public ::testing::WithParamInterface<ExpectedLayout> {};

TEST_P (Vst3LayoutTest, AcceptsMatchingMonoOrStereoOnly)
{
    auto input = GetParam().input;
    auto output = GetParam().output;
    EXPECT_EQ (processor->setBusArrangements (&input, 1, &output, 1), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P (Layouts, Vst3LayoutTest,
    ::testing::Values (ExpectedLayout { "StereoToStereo", Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo, kResultTrue },
                       ExpectedLayout { "MonoToMono", Vst::SpeakerArr::kMono, Vst::SpeakerArr::kMono, kResultTrue },
                       ExpectedLayout { "MonoToStereo", Vst::SpeakerArr::kMono, Vst::SpeakerArr::kStereo, kResultFalse },
                       ExpectedLayout { "StereoToMono", Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kMono, kResultFalse },
                       ExpectedLayout { "SurroundOut", Vst::SpeakerArr::kStereo, Vst::SpeakerArr::k51, kResultFalse }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (Vst3InstanceTest, ProcessesSinglePrecisionWithNoLatencyAndA40MsTail)
{
    EXPECT_EQ (processor->canProcessSampleSize (Vst::kSample32), kResultTrue);
    EXPECT_EQ (processor->canProcessSampleSize (Vst::kSample64), kResultFalse);

    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
    ASSERT_EQ (processor->setupProcessing (setup), kResultOk);
    EXPECT_EQ (processor->getLatencySamples(), 0u);
    EXPECT_EQ (processor->getTailSamples(), 1764u);
}

TEST_F (Vst3InstanceTest, ProcessedStereoBlocksAreFiniteAndCarryTheWetSignal)
{
    instance->startProcessing (sampleRate, blockSize);
    ASSERT_EQ (instance->error, "");

    StereoToneBlocks tones (sampleRate, blockSize);
    Vst3StereoProcessData process (tones);

    for (int block = 0; block < StereoToneBlocks::numBlocks; ++block)
    {
        tones.fillInput (block);
        ASSERT_EQ (processor->process (process.data), kResultOk) << "block " << block;
        ASSERT_NO_FATAL_FAILURE (tones.checkOutput (block));
    }

    // At the default "Taste" the wet voices are mixed into nearly every sample.
    EXPECT_GT (tones.samplesDifferingInLastBlock, blockSize);
}

// A host bypasses the effect through the wrapper's bypass parameter, sent to
// the processor with a block as a parameter change, and later ends the bypass
// the same way. While bypassed, the input passes untouched; afterwards the
// engine goes on from the state it had when the bypass began.
TEST_F (Vst3InstanceTest, WrappersBypassPassesTheDryInputAndKeepsTheEngineState)
{
    constexpr int bypassedBlocks = 4;

    instance->startProcessing (sampleRate, blockSize);
    ASSERT_EQ (instance->error, "");

    StereoToneBlocks tones (sampleRate, blockSize);
    Vst3StereoProcessData process (tones);
    Vst3ParameterChanges changes;
    process.data.inputParameterChanges = &changes;

    // Plays the tones' block (counted from 0) with the changes queued for it,
    // which then apply no more; answers whether the output differs from the input.
    auto processBlock = [&] (int block)
    {
        tones.fillInput (block);
        EXPECT_EQ (processor->process (process.data), kResultOk) << "block " << block;
        changes.clear();
        return tones.out != tones.in;
    };

    int block = 0;
    for (; block < StereoToneBlocks::numBlocks; ++block)
        processBlock (block);
    ASSERT_TRUE (processBlock (block++)) << "the wet signal should be mixed in before the bypass";
    const int blocksBeforeBypass = block;

    changes.add (bypassId, 0, 1.0);
    for (int i = 0; i < bypassedBlocks; ++i, ++block)
        EXPECT_FALSE (processBlock (block)) << "bypassed block " << i << " is not the dry input";

    changes.add (bypassId, 0, 0.0);
    const int resumedBlock = block;
    ASSERT_TRUE (processBlock (resumedBlock)) << "the voices should sound again after the bypass";
    const auto resumedOutput = tones.out;

    // A second instance, never bypassed, plays the same blocks without the
    // bypassed ones. The engine's processing is reproducible to the bit, so
    // its output for the resumed block matches only if the bypassed engine
    // neither ran during the bypass (its delay lines would then hold the
    // bypassed blocks) nor started afresh when it ended (its amount would then
    // ramp up from 0 over 30 ms and its delay lines would be empty, leaving
    // the first samples dry).
    Vst3Instance reference (*module, host);
    ASSERT_EQ (reference.error, "");
    reference.startProcessing (sampleRate, blockSize);
    ASSERT_EQ (reference.error, "");

    StereoToneBlocks referenceTones (sampleRate, blockSize);
    Vst3StereoProcessData referenceProcess (referenceTones);

    auto playReference = [&] (int b)
    {
        referenceTones.fillInput (b);
        EXPECT_EQ (reference.processor()->process (referenceProcess.data), kResultOk) << "block " << b;
    };

    for (int b = 0; b < blocksBeforeBypass; ++b)
        playReference (b);
    playReference (resumedBlock);

    EXPECT_EQ (resumedOutput, referenceTones.out);
}

// The host plays blocks of changing size while, between them, another thread
// sets "Taste" through the edit controller and another restores a component
// state. The audio thread allocates and frees nothing, inside the module
// included (AudioPathProbeLookup shows the probe sees there); the one lock
// per block is JUCE's wrapper taking the processor's callback lock, which
// keeps preparation out of a running block.
TEST_F (Vst3InstanceTest, AudioThreadAllocatesNothingWhileTheHostChangesTasteAndRestoresState)
{
    instance->startProcessing (sampleRate, blockSize);
    ASSERT_EQ (instance->error, "");

    StereoToneBlocks tones (sampleRate, blockSize);
    Vst3StereoProcessData process (tones);

    auto play = [&] (int32 samples, int block)
    {
        tones.fillInput (block);
        process.data.numSamples = samples;
        const AudioPathProbe probe;
        const auto result = processor->process (process.data);
        const AudioThreadCounts counts { samples, probe.allocations(), probe.deallocations(), probe.locks() };
        EXPECT_EQ (result, kResultOk) << "block " << block;
        return counts;
    };

    auto onAnotherThread = [] (auto&& task) { std::thread (task).join(); };

    auto stored = saveComponentState();
    ASSERT_EQ (stored.size(), 165u);
    std::memcpy (stored.data() + FreshStateBlob::tasteValueOffset, "80.0", 4);

    std::vector<AudioThreadCounts> blocks;
    const int32 sizes[] = { 512, 1, 17, 256, 500, 64, 333, 128 };
    int block = 0;

    for (int round = 0; round < 12; ++round)
    {
        if (round % 3 == 1)
            onAnotherThread ([&] { controller->setParamNormalized (tasteId, round * 0.08); });

        if (round % 3 == 2)
            onAnotherThread ([&] {
                Vst3MemoryStream stream (stored);
                EXPECT_EQ (component->setState (&stream), kResultOk);
            });

        for (int32 samples : sizes)
            blocks.push_back (play (samples, block++));
    }

    std::int64_t allocations = 0, deallocations = 0, locks = 0;
    std::ostringstream offending;

    for (const auto& b : blocks)
    {
        allocations += b.allocations;
        deallocations += b.deallocations;
        locks += b.locks;

        if (b.allocations != 0 || b.deallocations != 0 || b.locks != 1)
            offending << "\n  " << b;
    }

    EXPECT_EQ (allocations, 0) << offending.str();
    EXPECT_EQ (deallocations, 0) << offending.str();
    EXPECT_EQ (locks, static_cast<std::int64_t> (blocks.size())) << offending.str();

    const auto saved = saveComponentState();
    ASSERT_EQ (saved.size(), 165u);
    EXPECT_EQ (std::string (saved.begin() + FreshStateBlob::tasteValueOffset,
                            saved.begin() + FreshStateBlob::tasteValueOffset + 4),
               "80.0") << "the last restored state sets Taste";
}

//==============================================================================
// A host sends "Taste" a normalised value that is not a number, through the
// controller (setParamNormalized) or with a block (a parameter change). The
// value is ignored: "Taste" keeps its value in the controller and in the
// processor, so the component state is unchanged and the audio stays finite.
struct NonFiniteValue
{
    const char* name;
    double value;
    bool withABlock;
};

class Vst3NonFiniteValueTest : public Vst3InstanceTest, public ::testing::WithParamInterface<NonFiniteValue> {};

TEST_P (Vst3NonFiniteValueTest, LeavesTasteAsItWas)
{
    const auto& c = GetParam();
    const auto stateBefore = saveComponentState();

    if (c.withABlock)
    {
        instance->startProcessing (sampleRate, blockSize);
        ASSERT_EQ (instance->error, "");
        StereoToneBlocks tones (sampleRate, blockSize);
        Vst3StereoProcessData process (tones);
        Vst3ParameterChanges changes;
        process.data.inputParameterChanges = &changes;

        for (int block = 0; block < StereoToneBlocks::numBlocks; ++block)
        {
            if (block == 2)
                changes.add (tasteId, 0, c.value);

            tones.fillInput (block);
            ASSERT_EQ (processor->process (process.data), kResultOk) << "block " << block;
            changes.clear();
            ASSERT_NO_FATAL_FAILURE (tones.checkOutput (block));
        }
    }
    else
    {
        controller->setParamNormalized (tasteId, c.value);
        EXPECT_EQ (controller->getParamNormalized (tasteId), static_cast<double> (0.45f));
    }

    EXPECT_EQ (saveComponentState(), stateBefore);
}

INSTANTIATE_TEST_SUITE_P (Values, Vst3NonFiniteValueTest,
    ::testing::Values (NonFiniteValue { "NanFromTheController", std::numeric_limits<double>::quiet_NaN(), false },
                       NonFiniteValue { "InfinityFromTheController", std::numeric_limits<double>::infinity(), false },
                       NonFiniteValue { "MinusInfinityFromTheController", -std::numeric_limits<double>::infinity(), false },
                       NonFiniteValue { "NanWithABlock", std::numeric_limits<double>::quiet_NaN(), true },
                       NonFiniteValue { "InfinityWithABlock", std::numeric_limits<double>::infinity(), true },
                       NonFiniteValue { "MinusInfinityWithABlock", -std::numeric_limits<double>::infinity(), true }),
    [] (const auto& info) { return std::string (info.param.name); });

// Component states found by fuzzing, kept byte for byte in the regression
// corpus. Each ends in the marker of the wrapper's private part: two with a
// size field larger than the state (that crashed the module) or of 4096 (that
// read before the state's buffer), one with a bypass tree whose child count
// asked for 13.8 GB. A size that does not fit marks the part as not the
// wrapper's, so the state reaches the processor whole and its blob, the fresh
// one, restores "Taste" 45; the child count is refused and nothing is
// reserved for it. Either way the instance ends as a fresh one.
class Vst3HostileStateTest : public Vst3InstanceTest, public ::testing::WithParamInterface<const char*> {};

TEST_P (Vst3HostileStateTest, RestoresTheBlobInsideAndNothingElse)
{
    const auto hostile = regressionInput (GetParam());
    ASSERT_FALSE (hostile.empty());
    const auto freshState = saveComponentState();
    ASSERT_EQ (freshState.size(), 165u);

    // Away from the default first, so that the restore shows.
    auto eighty = freshState;
    const std::string digits = "80.0";
    std::copy (digits.begin(), digits.end(), eighty.begin() + FreshStateBlob::tasteValueOffset);
    Vst3MemoryStream eightyStream (eighty);
    ASSERT_EQ (component->setState (&eightyStream), kResultOk);
    ASSERT_EQ (saveComponentState(), eighty);

    const auto peakBefore = peakVirtualMemoryBytes();
    ASSERT_GT (peakBefore, 0);
    Vst3MemoryStream stream (hostile);
    component->setState (&stream);
    EXPECT_LT (peakVirtualMemoryBytes() - peakBefore, 256 * 1024 * 1024);

    EXPECT_EQ (saveComponentState(), freshState);
}

INSTANTIATE_TEST_SUITE_P (RegressionCorpus, Vst3HostileStateTest,
    ::testing::Values ("vst3-private-size-beyond-data.bin", "vst3-private-size-4096.bin",
                       "vst3-private-huge-child-count.bin"),
    [] (const auto& info) { return regressionInputTestName (info.param); });

// A stored state whose "Taste" has no usable value restores "Taste" to 45,
// and the state the host saves next holds that value, also when the instance
// was at 45 already (it used to be saved back without one).
class Vst3StateWithoutUsableTasteTest : public Vst3InstanceTest,
                                        public ::testing::WithParamInterface<StateWithoutUsableTaste> {};

TEST_P (Vst3StateWithoutUsableTasteTest, NextSaveHoldsTheValueInUse)
{
    const auto stored = StateBlob::around (GetParam().xml);

    for (const double before : { 0.45, 0.123 })
    {
        SCOPED_TRACE (before);
        instance->setParameter (tasteId, before);
        instance->save();

        instance->restore (stored.data(), stored.size());
        EXPECT_EQ (instance->parameter (tasteId), static_cast<double> (0.45f));
        const auto contents = StateBlob::read (StateBlob::leadingBlob (instance->save()));
        EXPECT_EQ (contents.xml, std::string (StateBlob::xmlDeclaration) + " " + GetParam().resaved) << contents.error;
    }
}

INSTANTIATE_TEST_SUITE_P (States, Vst3StateWithoutUsableTasteTest, ::testing::ValuesIn (statesWithoutUsableTaste),
    [] (const auto& info) { return std::string (info.param.name); });

// States with a repeated attribute behind an unquoted value: they were
// restored at 80 and saved with the other value or id. Such a state is now
// refused and changes nothing, neither "Taste" nor the next save.
class Vst3RefusedStateTest : public Vst3InstanceTest, public ::testing::WithParamInterface<const char*> {};

TEST_P (Vst3RefusedStateTest, LeavesTasteAndTheNextSaveAsTheyWere)
{
    const auto input = regressionInput (GetParam());
    instance->setParameter (tasteId, 0.123);
    const auto tasteBefore = instance->parameter (tasteId);
    const auto savedBefore = instance->save();

    instance->restore (input.data(), input.size());

    // As a float: the host set a double, the controller now shows the processor's float.
    EXPECT_EQ (static_cast<float> (instance->parameter (tasteId)), static_cast<float> (tasteBefore));
    EXPECT_EQ (instance->save(), savedBefore);
}

INSTANTIATE_TEST_SUITE_P (RegressionCorpus, Vst3RefusedStateTest,
    ::testing::Values ("processor-duplicate-value-behind-unquoted-value.bin",
                       "processor-duplicate-id-behind-unquoted-value.bin"),
    [] (const auto& info) { return regressionInputTestName (info.param); });

// Every committed fuzz input handed to the component as a stored state (and
// then to the controller): whatever it holds, the state saved next reads back
// as it is, in a fresh instance the same "Taste" and the same bytes. (A
// refused state leaves the earlier save, which reads back too.)
class Vst3CorpusStateTest : public Vst3ModuleTest
{
protected:
    Vst3HostApplication host;
};

TEST_F (Vst3CorpusStateTest, NextSaveAfterEachCommittedInputReadsBackInAFreshInstance)
{
    forEachCommittedInput ([this] (const std::vector<std::uint8_t>& input)
    {
        Vst3Instance restored (*module, host);
        ASSERT_EQ (restored.error, "");
        restored.setParameter (tasteId, 0.123);
        restored.restore (input.data(), input.size());
        const auto saved = restored.save();

        Vst3Instance fresh (*module, host);
        ASSERT_EQ (fresh.error, "");
        fresh.restore (saved.data(), saved.size());

        EXPECT_EQ (fresh.parameter (tasteId), restored.parameter (tasteId));
        EXPECT_EQ (fresh.save(), saved);
    });
}

} // namespace
