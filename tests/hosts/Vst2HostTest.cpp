// Loads the built TilvarOspen.so the way a VST 2.4 host does, through its
// VSTPluginMain and dispatcher only, and checks the effect record, the
// dispatcher's identity answers, the chunk and one run of processing.

#include "FreshStateBlob.h"
#include "RegressionInput.h"
#include "StereoToneBlocks.h"
#include "Vst2Plugin.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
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

    const auto savedChunk = [this]
    {
        void* data = nullptr;
        const auto size = plugin->dispatch (Vst2Opcode::getChunk, 0, 0, &data);
        const auto* bytes = static_cast<const std::uint8_t*> (data);
        return bytes != nullptr ? std::vector<std::uint8_t> (bytes, bytes + size) : std::vector<std::uint8_t>();
    };

    for (std::int32_t programOnly : { 0, 1 })
    {
        SCOPED_TRACE (programOnly != 0 ? "program chunk" : "bank chunk");
        plugin->effect->setParameter (plugin->effect, 0, 0.8f);
        ASSERT_EQ (plugin->effect->getParameter (plugin->effect, 0), 0.8f);
        const auto chunkBefore = savedChunk();

        plugin->dispatch (Vst2Opcode::setChunk, programOnly, static_cast<std::intptr_t> (chunk.size()), chunk.data());

        EXPECT_EQ (plugin->effect->getParameter (plugin->effect, 0), GetParam().taste);
        if (GetParam().taste == 0.8f)
        {
            EXPECT_EQ (savedChunk(), chunkBefore);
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
                       HostileChunk { "processor-value-nan.bin", 0.45f },
                       HostileChunk { "processor-value-inf.bin", 0.45f }),
    [] (const auto& info)
    {
        std::string name;
        bool upper = true;
        for (const char* c = info.param.file + std::strlen ("processor-"); *c != '.'; ++c)
        {
            if (*c == '-')
                upper = true;
            else
            {
                name += upper ? static_cast<char> (std::toupper (static_cast<unsigned char> (*c))) : *c;
                upper = false;
            }
        }
        return name;
    });

} // namespace
