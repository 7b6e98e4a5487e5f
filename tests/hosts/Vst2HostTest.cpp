// Loads the built TilvarOspen.so the way a VST 2.4 host does, through its
// VSTPluginMain and dispatcher only, and checks the effect record, the
// dispatcher's identity answers, the pins, the chunks and processing.

#include "AudioPathProbe.h"
#include "AudioThreadCounts.h"
#include "ForEachCommittedInput.h"
#include "FreshStateBlob.h"
#include "RegressionInput.h"
#include "StateBlob.h"
#include "StatesWithoutUsableTaste.h"
#include "StereoToneBlocks.h"
#include "Vst2Plugin.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef TILVAR_VST2_MODULE
#error "TILVAR_VST2_MODULE must name the built VST 2.4 plug-in"
#endif

namespace
{
constexpr std::intptr_t hostVstVersion = 2400;

// A VST 2.4 host: knows its version and answers 0 to every other request.
std::intptr_t vst24Host (Vst2Effect*, std::int32_t opcode, std::int32_t, std::intptr_t, void*, float)
{
    return opcode == Vst2HostOpcode::version ? hostVstVersion : 0;
}

// A host that answers 0 even to the version request, as if it predated VST 2.
std::intptr_t silentHost (Vst2Effect*, std::int32_t, std::int32_t, std::intptr_t, void*, float)
{
    return 0;
}

constexpr std::int32_t fourCharacters (const char (&text)[5])
{
    return static_cast<std::int32_t> ((static_cast<std::uint32_t> (text[0]) << 24)
                                      | (static_cast<std::uint32_t> (text[1]) << 16)
                                      | (static_cast<std::uint32_t> (text[2]) << 8)
                                      | static_cast<std::uint32_t> (text[3]));
}

class Vst2HostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin = std::make_unique<Vst2Plugin> (TILVAR_VST2_MODULE, vst24Host);
        ASSERT_TRUE (plugin->error.empty()) << TILVAR_VST2_MODULE << ": " << plugin->error;
        ASSERT_NE (plugin->effect, nullptr) << "VSTPluginMain returned null";
    }

    void TearDown() override { plugin.reset(); }

    // What hosts do before they process or ask rate-dependent questions.
    void startAt (double sampleRate, std::int32_t blockSize)
    {
        plugin->dispatch (Vst2Opcode::setSampleRate, 0, 0, nullptr, static_cast<float> (sampleRate));
        plugin->dispatch (Vst2Opcode::setBlockSize, 0, blockSize);
        plugin->dispatch (Vst2Opcode::mainsChanged, 0, 1);
    }

    std::unique_ptr<Vst2Plugin> plugin;
};

TEST (Vst2EntryTest, RefusesAHostThatReportsNoVstVersion)
{
    Vst2Plugin plugin (TILVAR_VST2_MODULE, silentHost);
    ASSERT_TRUE (plugin.error.empty()) << plugin.error;
    EXPECT_EQ (plugin.effect, nullptr);
}

TEST_F (Vst2HostTest, EffectRecordPublishesTheIdentity)
{
    const auto& e = *plugin->effect;
    EXPECT_EQ (e.magic, 0x56737450);                  // "VstP"
    EXPECT_EQ (e.numPrograms, 1);
    EXPECT_EQ (e.numParams, 1);                       // "Taste" only, no bypass parameter
    EXPECT_EQ (e.numInputs, 2);
    EXPECT_EQ (e.numOutputs, 2);
    EXPECT_EQ (e.flags, 49);                          // editor, replacing, program chunks
    EXPECT_EQ (e.initialDelay, 0);
    EXPECT_EQ (e.uniqueID, fourCharacters ("TlOp"));
    EXPECT_EQ (e.uniqueID, 0x546C4F70);
    EXPECT_EQ (e.version, 256);
    EXPECT_NE (e.dispatcher, nullptr);
    EXPECT_NE (e.setParameter, nullptr);
    EXPECT_NE (e.getParameter, nullptr);
    EXPECT_NE (e.processReplacing, nullptr);
    EXPECT_NE (e.processDoubleReplacing, nullptr);
    EXPECT_EQ (e.process, nullptr);
}

TEST_F (Vst2HostTest, TasteStartsAtItsDefault)
{
    EXPECT_EQ (plugin->effect->getParameter (plugin->effect, 0), 0.45f);
}

struct NumberAnswer
{
    const char* name;
    std::int32_t opcode;
    std::intptr_t answer;
};

std::ostream& operator<< (std::ostream& os, const NumberAnswer& a) { return os << a.name << " -> " << a.answer; }

class Vst2NumberAnswerTest : public Vst2HostTest, public ::testing::WithParamInterface<NumberAnswer> {};

TEST_P (Vst2NumberAnswerTest, AnswersAsAVst24Effect)
{
    EXPECT_EQ (plugin->dispatch (GetParam().opcode), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P (Opcodes, Vst2NumberAnswerTest,
    ::testing::Values (NumberAnswer { "Identify", Vst2Opcode::identify, fourCharacters ("NvEf") },
                       NumberAnswer { "PlugCategoryIsEffect", Vst2Opcode::getPlugCategory, 1 },
                       NumberAnswer { "VendorVersion", Vst2Opcode::getVendorVersion, 100 },
                       NumberAnswer { "VstVersion", Vst2Opcode::getVstVersion, 2400 },
                       NumberAnswer { "NoCurrentMidiProgram", Vst2Opcode::getCurrentMidiProgram, -1 },
                       NumberAnswer { "NoMidiInputChannels", Vst2Opcode::getNumMidiInputChannels, 0 },
                       NumberAnswer { "NoMidiOutputChannels", Vst2Opcode::getNumMidiOutputChannels, 0 }),
    [] (const auto& info) { return std::string (info.param.name); });

struct StringAnswer
{
    const char* name;
    std::int32_t opcode;
    const char* text;
};

std::ostream& operator<< (std::ostream& os, const StringAnswer& a) { return os << a.name << " -> \"" << a.text << "\""; }

class Vst2StringAnswerTest : public Vst2HostTest, public ::testing::WithParamInterface<StringAnswer> {};

TEST_P (Vst2StringAnswerTest, CopiesTheNameIntoTheHostsBuffer)
{
    // Hosts pass buffers of at least 65 bytes for these requests.
    std::array<char, 256> buffer;
    buffer.fill ('#');
    EXPECT_EQ (plugin->dispatch (GetParam().opcode, 0, 0, buffer.data()), 1);
    EXPECT_STREQ (buffer.data(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P (Opcodes, Vst2StringAnswerTest,
    ::testing::Values (StringAnswer { "EffectName", Vst2Opcode::getEffectName, "TilvarOspen" },
                       StringAnswer { "VendorString", Vst2Opcode::getVendorString, "Vardek" },
                       StringAnswer { "ProductString", Vst2Opcode::getProductString, "TilvarOspen" }),
    [] (const auto& info) { return std::string (info.param.name); });

// Hosts read effCanDo's answer as a 32-bit int: the Cockos marker
// 0xBEEF0000 comes back sign-extended in the pointer-sized result.
struct CanDoAnswer
{
    const char* text;
    std::int32_t answer;
};

std::ostream& operator<< (std::ostream& os, const CanDoAnswer& a) { return os << "\"" << a.text << "\" -> " << a.answer; }

class Vst2CanDoTest : public Vst2HostTest, public ::testing::WithParamInterface<CanDoAnswer> {};

TEST_P (Vst2CanDoTest, AnswersWhatTheEffectCanDo)
{
    std::string text = GetParam().text;
    EXPECT_EQ (static_cast<std::int32_t> (plugin->dispatch (Vst2Opcode::canDo, 0, 0, text.data())), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P (Texts, Vst2CanDoTest,
    ::testing::Values (CanDoAnswer { "receiveVstEvents", -1 },
                       CanDoAnswer { "receiveVstMidiEvent", -1 },
                       CanDoAnswer { "receiveVstMidiEvents", -1 },
                       CanDoAnswer { "sendVstEvents", -1 },
                       CanDoAnswer { "sendVstMidiEvent", -1 },
                       CanDoAnswer { "sendVstMidiEvents", -1 },
                       CanDoAnswer { "receiveVstTimeInfo", 1 },
                       CanDoAnswer { "conformsToWindowRules", 1 },
                       CanDoAnswer { "supportsViewDpiScaling", 1 },
                       CanDoAnswer { "bypass", 1 },
                       CanDoAnswer { "openCloseAnyThread", -1 },
                       CanDoAnswer { "MPE", 0 },
                       CanDoAnswer { "hasCockosExtensions", static_cast<std::int32_t> (0xBEEF0000u) },
                       // Texts the effect does not know, a near miss in letter case among them.
                       CanDoAnswer { "Bypass", 0 },
                       CanDoAnswer { "offline", 0 },
                       CanDoAnswer { "midiProgramNames", 0 },
                       CanDoAnswer { "", 0 }),
    [] (const auto& info)
    {
        std::string name = info.param.text;
        return name.empty() ? std::string ("EmptyText") : name;
    });

struct TailAtRate
{
    double sampleRate;
    std::intptr_t tailSamples;
};

std::ostream& operator<< (std::ostream& os, const TailAtRate& t) { return os << t.sampleRate << " Hz -> " << t.tailSamples; }

class Vst2TailTest : public Vst2HostTest, public ::testing::WithParamInterface<TailAtRate> {};

TEST_P (Vst2TailTest, TailIs40MsAtTheCurrentRate)
{
    startAt (GetParam().sampleRate, 512);
    EXPECT_EQ (plugin->dispatch (Vst2Opcode::getTailSize), GetParam().tailSamples);
}

INSTANTIATE_TEST_SUITE_P (Rates, Vst2TailTest,
    ::testing::Values (TailAtRate { 44100.0, 1764 }, TailAtRate { 48000.0, 1920 }),
    [] (const auto& info) { return std::to_string (static_cast<int> (info.param.sampleRate)); });

TEST_F (Vst2HostTest, BankAndProgramChunksAreTheFreshStateBlob)
{
    const std::vector<std::uint8_t> expected (FreshStateBlob::bytes.begin(), FreshStateBlob::bytes.end());

    for (std::int32_t programOnly : { 0, 1 })
    {
        SCOPED_TRACE (programOnly != 0 ? "program chunk" : "bank chunk");
        void* chunk = nullptr;
        const auto size = plugin->dispatch (Vst2Opcode::getChunk, programOnly, 0, &chunk);
        ASSERT_EQ (size, static_cast<std::intptr_t> (expected.size()));
        ASSERT_NE (chunk, nullptr);
        const auto* bytes = static_cast<const std::uint8_t*> (chunk);
        EXPECT_EQ (std::vector<std::uint8_t> (bytes, bytes + size), expected);
    }
}

// A host asks each input and output pin (channel) what it is: the bus name
// with the channel's abbreviation as label and short label, active, part of
// a stereo arrangement, and the left pin of each pair marked as its first.
struct ExpectedPin
{
    const char* name;
    std::int32_t opcode;
    std::int32_t index;
    const char* label;
    std::int32_t flags;
};

std::ostream& operator<< (std::ostream& os, const ExpectedPin& pin) { return os << pin.name; }

class Vst2PinTest : public Vst2HostTest, public ::testing::WithParamInterface<ExpectedPin> {};

TEST_P (Vst2PinTest, DescribesThePinAsAChannelOfAStereoBus)
{
    const auto& expected = GetParam();
    Vst2PinProperties pin;
    std::memset (&pin, '#', sizeof (pin));

    ASSERT_EQ (plugin->dispatch (expected.opcode, expected.index, 0, &pin), 1);

    EXPECT_EQ (std::string (pin.label, strnlen (pin.label, sizeof (pin.label))), expected.label);
    EXPECT_EQ (std::string (pin.shortLabel, strnlen (pin.shortLabel, sizeof (pin.shortLabel))), expected.label);
    EXPECT_EQ (pin.flags, expected.flags);
    EXPECT_EQ (pin.arrangementType, Vst2SpeakerArrangementType::stereo);
}

constexpr std::int32_t firstOfPair = Vst2PinFlag::isActive | Vst2PinFlag::isStereo | Vst2PinFlag::useSpeaker;
constexpr std::int32_t secondOfPair = Vst2PinFlag::isActive | Vst2PinFlag::useSpeaker;
static_assert (firstOfPair == 7 && secondOfPair == 5);

INSTANTIATE_TEST_SUITE_P (Pins, Vst2PinTest,
    ::testing::Values (ExpectedPin { "InputLeft", Vst2Opcode::getInputProperties, 0, "Input L", firstOfPair },
                       ExpectedPin { "InputRight", Vst2Opcode::getInputProperties, 1, "Input R", secondOfPair },
                       ExpectedPin { "OutputLeft", Vst2Opcode::getOutputProperties, 0, "Output L", firstOfPair },
                       ExpectedPin { "OutputRight", Vst2Opcode::getOutputProperties, 1, "Output R", secondOfPair }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (Vst2HostTest, HasNoPinBeyondTheSecondOnEitherSide)
{
    for (std::int32_t opcode : { Vst2Opcode::getInputProperties, Vst2Opcode::getOutputProperties })
    {
        Vst2PinProperties pin {};
        EXPECT_EQ (plugin->dispatch (opcode, 2, 0, &pin), 0) << "opcode " << opcode;
    }
}

// A host's view of the chunks: what effGetChunk hands out, what effSetChunk takes.
class Vst2ChunkFixture : public Vst2HostTest
{
protected:
    void setChunk (std::int32_t programOnly, std::vector<std::uint8_t> bytes)
    {
        EXPECT_EQ (plugin->dispatch (Vst2Opcode::setChunk, programOnly, static_cast<std::intptr_t> (bytes.size()),
                                     bytes.data()),
                   0);
    }
};

// A chunk a host stored (here with "Taste" at 80 instead of 45) restores
// "Taste", and the next chunk the host asks for is the stored one again. The
// bank and the program chunk are the same blob.
class Vst2ChunkTest : public Vst2ChunkFixture, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P (Vst2ChunkTest, StoredChunkRestoresTasteAndIsSavedAgain)
{
    const std::int32_t programOnly = GetParam();
    std::vector<std::uint8_t> stored (FreshStateBlob::bytes.begin(), FreshStateBlob::bytes.end());
    std::memcpy (stored.data() + FreshStateBlob::tasteValueOffset, "80.0", 4);

    setChunk (programOnly, stored);

    EXPECT_EQ (plugin->effect->getParameter (plugin->effect, 0), 0.8f);
    EXPECT_EQ (plugin->chunk (programOnly), stored);
    EXPECT_EQ (plugin->chunk (1 - programOnly), stored);
}

INSTANTIATE_TEST_SUITE_P (Chunks, Vst2ChunkTest, ::testing::Values (0, 1),
    [] (const auto& info) { return info.param != 0 ? std::string ("Program") : std::string ("Bank"); });

// A chunk that is not TilvarOspen's state changes nothing: "Taste" keeps the
// value it had and the next chunk is the one before.
struct ForeignChunk
{
    const char* name;
    std::vector<std::uint8_t> bytes;
};

std::ostream& operator<< (std::ostream& os, const ForeignChunk& chunk) { return os << chunk.name; }

std::vector<std::uint8_t> freshBlobWith (std::size_t offset, const char* replacement)
{
    std::vector<std::uint8_t> blob (FreshStateBlob::bytes.begin(), FreshStateBlob::bytes.end());
    std::memcpy (blob.data() + offset, replacement, std::strlen (replacement));
    return blob;
}

class Vst2ForeignChunkTest : public Vst2ChunkFixture, public ::testing::WithParamInterface<ForeignChunk> {};

TEST_P (Vst2ForeignChunkTest, LeavesTasteAndTheChunkAsTheyWere)
{
    plugin->effect->setParameter (plugin->effect, 0, 0.3f);
    const float before = plugin->effect->getParameter (plugin->effect, 0);
    const auto chunkBefore = plugin->chunk (0);
    ASSERT_NE (before, 0.45f);

    for (std::int32_t programOnly : { 0, 1 })
    {
        SCOPED_TRACE (programOnly != 0 ? "program chunk" : "bank chunk");
        setChunk (programOnly, GetParam().bytes);
        EXPECT_EQ (plugin->effect->getParameter (plugin->effect, 0), before);
        EXPECT_EQ (plugin->chunk (0), chunkBefore);
    }
}

std::vector<std::uint8_t> pseudoRandomBytes (std::size_t count)
{
    std::vector<std::uint8_t> bytes (count);
    std::uint32_t x = 2463534242u;
    for (auto& b : bytes)
    {
        x ^= x << 13; x ^= x >> 17; x ^= x << 5;
        b = static_cast<std::uint8_t> (x);
    }
    return bytes;
}

// The root element starts right after the XML declaration; its name appears
// again in the closing tag near the end.
constexpr std::size_t rootTagOffset = 48;
constexpr std::size_t closingTagOffset = 93;

INSTANTIATE_TEST_SUITE_P (Garbage, Vst2ForeignChunkTest,
    ::testing::Values (ForeignChunk { "RandomBytes", pseudoRandomBytes (105) },
                       ForeignChunk { "TruncatedBlob", std::vector<std::uint8_t> (FreshStateBlob::bytes.begin(),
                                                                                   FreshStateBlob::bytes.begin() + 60) },
                       ForeignChunk { "OtherRootElement", [] {
                           auto blob = freshBlobWith (rootTagOffset, "Xarameters");
                           std::memcpy (blob.data() + closingTagOffset, "Xarameters", 10);
                           return blob; }() }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (Vst2HostTest, ProcessedStereoBlocksAreFiniteAndCarryTheWetSignal)
{
    constexpr double sampleRate = 44100.0;
    constexpr std::int32_t blockSize = 512;
    startAt (sampleRate, blockSize);

    StereoToneBlocks tones (sampleRate, blockSize);
    for (int block = 0; block < StereoToneBlocks::numBlocks; ++block)
    {
        tones.fillInput (block);
        plugin->effect->processReplacing (plugin->effect, tones.inPointers.data(), tones.outPointers.data(),
                                          blockSize);
        ASSERT_NO_FATAL_FAILURE (tones.checkOutput (block));
    }

    // At the default "Taste" the wet voices are mixed into nearly every sample.
    EXPECT_GT (tones.samplesDifferingInLastBlock, blockSize);

    plugin->dispatch (Vst2Opcode::mainsChanged, 0, 0);
}

// A host that bypasses the effect through effSetBypass (the effect says it
// can) hears the dry input unchanged; when the bypass ends the voices sound
// again.
TEST_F (Vst2HostTest, HostBypassPassesTheDrySignalUntilItEnds)
{
    constexpr double sampleRate = 44100.0;
    constexpr std::int32_t blockSize = 512;
    startAt (sampleRate, blockSize);

    StereoToneBlocks tones (sampleRate, blockSize);
    auto processBlock = [&] (int block)
    {
        tones.fillInput (block);
        plugin->effect->processReplacing (plugin->effect, tones.inPointers.data(), tones.outPointers.data(),
                                          blockSize);
        return tones.out != tones.in;
    };

    int block = 0;
    for (; block < StereoToneBlocks::numBlocks; ++block)
        processBlock (block);
    ASSERT_TRUE (processBlock (block++)) << "the wet signal should be mixed in before the bypass";

    plugin->dispatch (Vst2Opcode::setBypass, 0, 1);
    for (int i = 0; i < 4; ++i, ++block)
        EXPECT_FALSE (processBlock (block)) << "bypassed block " << i << " is not the dry input";

    plugin->dispatch (Vst2Opcode::setBypass, 0, 0);
    EXPECT_TRUE (processBlock (block)) << "the voices should sound again after the bypass";

    plugin->dispatch (Vst2Opcode::mainsChanged, 0, 0);
}

// A host's time record placed at the very end of readable memory: the page
// after it may not be read, so a plug-in that reads past the record's 88
// bytes ends the test with a segmentation fault.
class TimeInfoAtPageEnd
{
public:
    TimeInfoAtPageEnd()
    {
        memory = mmap (nullptr, 2 * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED || mprotect (static_cast<char*> (memory) + pageSize, pageSize, PROT_NONE) != 0)
            return;
        info = new (static_cast<char*> (memory) + pageSize - sizeof (Vst2TimeInfo)) Vst2TimeInfo {};
    }

    ~TimeInfoAtPageEnd()
    {
        if (memory != MAP_FAILED)
            munmap (memory, 2 * pageSize);
    }

    TimeInfoAtPageEnd (const TimeInfoAtPageEnd&) = delete;
    TimeInfoAtPageEnd& operator= (const TimeInfoAtPageEnd&) = delete;

    Vst2TimeInfo* info = nullptr; // null when the pages could not be set up

private:
    const std::size_t pageSize = static_cast<std::size_t> (sysconf (_SC_PAGESIZE));
    void* memory = MAP_FAILED;
};

const Vst2TimeInfo* hostTimeInfo = nullptr;

// A VST 2.4 host that answers audioMasterGetTime with hostTimeInfo.
std::intptr_t timeKeepingHost (Vst2Effect*, std::int32_t opcode, std::int32_t, std::intptr_t, void*, float)
{
    if (opcode == Vst2HostOpcode::getTime)
        return reinterpret_cast<std::intptr_t> (hostTimeInfo);

    return opcode == Vst2HostOpcode::version ? hostVstVersion : 0;
}

// The wrapper asks for the host's time before every block; a host that fills
// in every field, SMPTE position included, is read within its record only.
TEST (Vst2TimeInfoTest, PlaysAgainstAHostThatGivesTheFullTimeInfo)
{
    constexpr double sampleRate = 48000.0;
    constexpr std::int32_t blockSize = 256;

    TimeInfoAtPageEnd time;
    ASSERT_NE (time.info, nullptr);
    *time.info = Vst2TimeInfo { 96000.0, sampleRate, 1.0e9, 4.0, 120.0, 4.0, 0.0, 16.0, 4, 4,
                                160, Vst2SmpteFrameRate::fps25, 0,
                                Vst2TimeInfoFlag::transportPlaying | Vst2TimeInfoFlag::nanosValid
                                    | Vst2TimeInfoFlag::ppqPosValid | Vst2TimeInfoFlag::tempoValid
                                    | Vst2TimeInfoFlag::barsValid | Vst2TimeInfoFlag::cyclePosValid
                                    | Vst2TimeInfoFlag::timeSigValid | Vst2TimeInfoFlag::smpteValid
                                    | Vst2TimeInfoFlag::clockValid };
    hostTimeInfo = time.info;

    {
        Vst2Plugin plugin (TILVAR_VST2_MODULE, timeKeepingHost);
        ASSERT_NE (plugin.effect, nullptr) << plugin.error;
        plugin.dispatch (Vst2Opcode::setSampleRate, 0, 0, nullptr, static_cast<float> (sampleRate));
        plugin.dispatch (Vst2Opcode::setBlockSize, 0, blockSize);
        plugin.dispatch (Vst2Opcode::mainsChanged, 0, 1);

        StereoToneBlocks tones (sampleRate, blockSize);
        for (int block = 0; block < StereoToneBlocks::numBlocks; ++block)
        {
            tones.fillInput (block);
            plugin.effect->processReplacing (plugin.effect, tones.inPointers.data(), tones.outPointers.data(),
                                             blockSize);
            ASSERT_NO_FATAL_FAILURE (tones.checkOutput (block));
        }

        plugin.dispatch (Vst2Opcode::mainsChanged, 0, 0);
    }

    hostTimeInfo = nullptr;
}

// The host plays blocks of changing size while, between them, another thread
// sets "Taste" and another restores a chunk. The audio thread allocates and
// frees nothing, inside the module included (AudioPathProbeLookup shows the
// probe sees there); the one lock per block is JUCE's wrapper taking the
// processor's callback lock, which keeps preparation out of a running block.
TEST_F (Vst2HostTest, AudioThreadAllocatesNothingWhileTheHostChangesTasteAndRestoresChunks)
{
    constexpr double sampleRate = 48000.0;
    constexpr std::int32_t maximumBlockSize = 1024;
    startAt (sampleRate, maximumBlockSize);

    std::vector<float> inLeft (maximumBlockSize), inRight (maximumBlockSize);
    std::vector<float> outLeft (maximumBlockSize), outRight (maximumBlockSize);
    std::array<float*, 2> inputs { inLeft.data(), inRight.data() }, outputs { outLeft.data(), outRight.data() };
    std::uint32_t noise = 1;

    auto play = [&] (std::int32_t samples)
    {
        for (std::int32_t i = 0; i < samples; ++i)
        {
            noise = noise * 1664525u + 1013904223u;
            inLeft[static_cast<std::size_t> (i)] = static_cast<float> (noise >> 8) * 0x1.0p-24f - 0.5f;
            inRight[static_cast<std::size_t> (i)] = -inLeft[static_cast<std::size_t> (i)];
        }

        const AudioPathProbe probe;
        plugin->effect->processReplacing (plugin->effect, inputs.data(), outputs.data(), samples);
        return AudioThreadCounts { samples, probe.allocations(), probe.deallocations(), probe.locks() };
    };

    auto onAnotherThread = [] (auto&& task) { std::thread (task).join(); };

    std::vector<std::uint8_t> stored (FreshStateBlob::bytes.begin(), FreshStateBlob::bytes.end());
    std::memcpy (stored.data() + FreshStateBlob::tasteValueOffset, "80.0", 4);

    // From the very first block: the wrapper prepares the processor when the
    // host resumes it (effMainsChanged), not in its first process call.
    std::vector<AudioThreadCounts> blocks;
    const std::int32_t sizes[] = { 1024, 1, 17, 256, 1000, 512, 333, 128 };

    for (int round = 0; round < 12; ++round)
    {
        if (round % 3 == 1)
            onAnotherThread ([&] { plugin->effect->setParameter (plugin->effect, 0, round * 0.08f); });

        if (round % 3 == 2)
            onAnotherThread ([&] { plugin->dispatch (Vst2Opcode::setChunk, round % 2, static_cast<std::intptr_t> (stored.size()),
                                                     stored.data()); });

        for (std::int32_t samples : sizes)
            blocks.push_back (play (samples));
    }

    EXPECT_EQ (plugin->effect->getParameter (plugin->effect, 0), 0.8f) << "the last restored chunk sets Taste";

    std::int64_t allocations = 0, deallocations = 0, locks = 0;
    std::ostringstream offending;

    for (const auto& block : blocks)
    {
        allocations += block.allocations;
        deallocations += block.deallocations;
        locks += block.locks;

        if (block.allocations != 0 || block.deallocations != 0 || block.locks != 1)
            offending << "\n  " << block;
    }

    EXPECT_EQ (allocations, 0) << offending.str();
    EXPECT_EQ (deallocations, 0) << offending.str();
    EXPECT_EQ (locks, static_cast<std::int64_t> (blocks.size())) << offending.str();

    plugin->dispatch (Vst2Opcode::mainsChanged, 0, 0);
}

TEST_F (Vst2HostTest, ClosesOnEffClose)
{
    EXPECT_EQ (plugin->dispatch (Vst2Opcode::close), 1);
    plugin->effect = nullptr; // effClose deleted it
}

// A host automating "Taste" with a value that is not a number: the value is
// ignored, so "Taste", the chunk and the audio stay as they were.
TEST_F (Vst2HostTest, NonFiniteParameterValueLeavesTasteAsItWas)
{
    constexpr double sampleRate = 44100.0;
    constexpr std::int32_t blockSize = 512;
    startAt (sampleRate, blockSize);
    const std::vector<std::uint8_t> fresh (FreshStateBlob::bytes.begin(), FreshStateBlob::bytes.end());

    StereoToneBlocks tones (sampleRate, blockSize);
    const float values[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() };

    for (int block = 0; block < StereoToneBlocks::numBlocks; ++block)
    {
        if (block < 3)
        {
            plugin->effect->setParameter (plugin->effect, 0, values[block]);
            EXPECT_EQ (plugin->effect->getParameter (plugin->effect, 0), 0.45f) << values[block];
        }

        tones.fillInput (block);
        plugin->effect->processReplacing (plugin->effect, tones.inPointers.data(), tones.outPointers.data(),
                                          blockSize);
        ASSERT_NO_FATAL_FAILURE (tones.checkOutput (block));
    }

    void* chunk = nullptr;
    const auto size = plugin->dispatch (Vst2Opcode::getChunk, 0, 0, &chunk);
    ASSERT_NE (chunk, nullptr);
    const auto* bytes = static_cast<const std::uint8_t*> (chunk);
    EXPECT_EQ (std::vector<std::uint8_t> (bytes, bytes + size), fresh);

    plugin->dispatch (Vst2Opcode::mainsChanged, 0, 0);
}

// The hostile states of the regression corpus handed over as the bank chunk
// and as the program chunk (both reach the processor's restore unchanged).
// None may hang or crash the plug-in; the readable ones set "Taste", the
// others leave it, and the chunk the host saves next, as they were.
struct HostileChunk
{
    const char* file;
    float taste; // normalised, afterwards; 0.8 means the chunk was ignored
};

class Vst2HostileChunkTest : public Vst2HostTest, public ::testing::WithParamInterface<HostileChunk> {};

TEST_P (Vst2HostileChunkTest, IsRestoredOrIgnoredWhole)
{
    auto chunk = regressionInput (GetParam().file);
    ASSERT_FALSE (chunk.empty());

    for (std::int32_t programOnly : { 0, 1 })
    {
        SCOPED_TRACE (programOnly != 0 ? "program chunk" : "bank chunk");
        plugin->effect->setParameter (plugin->effect, 0, 0.8f);
        ASSERT_EQ (plugin->effect->getParameter (plugin->effect, 0), 0.8f);
        const auto chunkBefore = plugin->chunk();

        plugin->dispatch (Vst2Opcode::setChunk, programOnly, static_cast<std::intptr_t> (chunk.size()), chunk.data());

        EXPECT_EQ (plugin->effect->getParameter (plugin->effect, 0), GetParam().taste);
        if (GetParam().taste == 0.8f)
        {
            EXPECT_EQ (plugin->chunk(), chunkBefore);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (RegressionCorpus, Vst2HostileChunkTest,
    ::testing::Values (HostileChunk { "processor-pi-then-text.bin", 0.6f },
                       HostileChunk { "processor-nested-40000-wrong-root.bin", 0.8f },
                       HostileChunk { "processor-nested-20000.bin", 0.8f },
                       HostileChunk { "processor-utf8-overread.bin", 0.8f },
                       HostileChunk { "processor-parameters-then-ff.bin", 0.8f },
                       HostileChunk { "processor-duplicate-value.bin", 0.8f },
                       HostileChunk { "processor-duplicate-value-behind-unquoted-value.bin", 0.8f },
                       HostileChunk { "processor-duplicate-id-behind-unquoted-value.bin", 0.8f },
                       HostileChunk { "processor-value-nan.bin", 0.45f },
                       HostileChunk { "processor-value-inf.bin", 0.45f }),
    [] (const auto& info) { return regressionInputTestName (info.param.file); });

// A chunk whose "Taste" has no usable value restores "Taste" to 45, and the
// chunk the host saves next holds that value, also when the effect was at 45
// already (it used to be saved back without one).
class Vst2StateWithoutUsableTasteTest : public Vst2HostTest,
                                        public ::testing::WithParamInterface<StateWithoutUsableTaste> {};

TEST_P (Vst2StateWithoutUsableTasteTest, NextChunkHoldsTheValueInUse)
{
    auto stored = StateBlob::around (GetParam().xml);

    for (const float before : { 0.45f, 0.123f })
    {
        SCOPED_TRACE (before);
        plugin->effect->setParameter (plugin->effect, 0, before);
        plugin->chunk();

        plugin->dispatch (Vst2Opcode::setChunk, 0, static_cast<std::intptr_t> (stored.size()), stored.data());
        EXPECT_EQ (plugin->effect->getParameter (plugin->effect, 0), 0.45f);
        const auto contents = StateBlob::read (plugin->chunk());
        EXPECT_EQ (contents.xml, std::string (StateBlob::xmlDeclaration) + " " + GetParam().resaved) << contents.error;
    }
}

INSTANTIATE_TEST_SUITE_P (States, Vst2StateWithoutUsableTasteTest, ::testing::ValuesIn (statesWithoutUsableTaste),
    [] (const auto& info) { return std::string (info.param.name); });

// Every committed fuzz input handed over as the bank chunk: whatever it holds,
// the chunk saved next reads back as it is, in a fresh instance the same
// "Taste" and the same chunk. (A refused chunk leaves the earlier save, which
// reads back too.) A repeated attribute behind an unquoted value was restored
// at 80 and saved with the other value or id.
TEST (Vst2CorpusChunkTest, NextChunkAfterEachCommittedInputReadsBackInAFreshInstance)
{
    forEachCommittedInput ([] (std::vector<std::uint8_t> chunk)
    {
        Vst2Plugin restored (TILVAR_VST2_MODULE, vst24Host);
        ASSERT_NE (restored.effect, nullptr) << restored.error;
        restored.effect->setParameter (restored.effect, 0, 0.123f);
        restored.dispatch (Vst2Opcode::setChunk, 0, static_cast<std::intptr_t> (chunk.size()), chunk.data());
        auto saved = restored.chunk();
        ASSERT_FALSE (saved.empty());

        Vst2Plugin fresh (TILVAR_VST2_MODULE, vst24Host);
        ASSERT_NE (fresh.effect, nullptr) << fresh.error;
        fresh.dispatch (Vst2Opcode::setChunk, 0, static_cast<std::intptr_t> (saved.size()), saved.data());

        EXPECT_EQ (fresh.effect->getParameter (fresh.effect, 0), restored.effect->getParameter (restored.effect, 0));
        EXPECT_EQ (fresh.chunk(), saved);
    });
}

} // namespace
