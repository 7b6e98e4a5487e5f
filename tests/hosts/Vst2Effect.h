#pragma once

#include <cstddef>
#include <cstdint>

// The VST 2.4 binary interface as a host sees it, written out here so that the
// host tests share nothing with the headers the plug-in was built against.
// Field names are the customary ones; the layout is that of 64-bit hosts.
struct Vst2Effect;

using Vst2Dispatcher = std::intptr_t (*) (Vst2Effect*, std::int32_t opcode, std::int32_t index,
                                          std::intptr_t value, void* ptr, float opt);
using Vst2HostCallback = Vst2Dispatcher; // same signature, called by the plug-in
using Vst2Process = void (*) (Vst2Effect*, float** inputs, float** outputs, std::int32_t sampleFrames);
using Vst2ProcessDouble = void (*) (Vst2Effect*, double** inputs, double** outputs, std::int32_t sampleFrames);
using Vst2SetParameter = void (*) (Vst2Effect*, std::int32_t index, float value);
using Vst2GetParameter = float (*) (Vst2Effect*, std::int32_t index);
using Vst2PluginMain = Vst2Effect* (*) (Vst2HostCallback);

// Only read through the pointer the plug-in returns, never copied: the record
// ends with reserved bytes that not every plug-in's definition includes.
struct Vst2Effect
{
    std::int32_t magic;
    Vst2Dispatcher dispatcher;
    Vst2Process process; // deprecated accumulating process
    Vst2SetParameter setParameter;
    Vst2GetParameter getParameter;
    std::int32_t numPrograms;
    std::int32_t numParams;
    std::int32_t numInputs;
    std::int32_t numOutputs;
    std::int32_t flags;
    std::intptr_t reserved1;
    std::intptr_t reserved2;
    std::int32_t initialDelay;
    std::int32_t realQualities;
    std::int32_t offQualities;
    float ioRatio;
    void* object;
    void* user;
    std::int32_t uniqueID;
    std::int32_t version;
    Vst2Process processReplacing;
    Vst2ProcessDouble processDoubleReplacing;
};

static_assert (sizeof (void*) == 8, "the offsets below are those of 64-bit hosts");
static_assert (offsetof (Vst2Effect, flags) == 56);
static_assert (offsetof (Vst2Effect, initialDelay) == 80);
static_assert (offsetof (Vst2Effect, uniqueID) == 112);
static_assert (offsetof (Vst2Effect, processDoubleReplacing) == 128);

// Dispatcher opcodes used by the tests (plug-in side).
namespace Vst2Opcode
{
constexpr std::int32_t close = 1;
constexpr std::int32_t setSampleRate = 10;
constexpr std::int32_t setBlockSize = 11;
constexpr std::int32_t mainsChanged = 12;
constexpr std::int32_t identify = 22;
constexpr std::int32_t getChunk = 23;
constexpr std::int32_t setChunk = 24;
constexpr std::int32_t getPlugCategory = 35;
constexpr std::int32_t setBypass = 44;
constexpr std::int32_t getEffectName = 45;
constexpr std::int32_t getVendorString = 47;
constexpr std::int32_t getProductString = 48;
constexpr std::int32_t getVendorVersion = 49;
constexpr std::int32_t canDo = 51;
constexpr std::int32_t getTailSize = 52;
constexpr std::int32_t getVstVersion = 58;
constexpr std::int32_t getCurrentMidiProgram = 63;
constexpr std::int32_t getNumMidiInputChannels = 78;
constexpr std::int32_t getNumMidiOutputChannels = 79;
} // namespace Vst2Opcode

// Host callback opcodes.
namespace Vst2HostOpcode
{
constexpr std::int32_t version = 1; // audioMasterVersion
} // namespace Vst2HostOpcode
