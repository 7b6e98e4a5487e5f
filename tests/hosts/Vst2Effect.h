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
constexpr std::int32_t editGetRect = 13; // ptr: where to put a pointer to the editor's Vst2Rect
constexpr std::int32_t editOpen = 14;    // ptr: the host's parent window (on Linux an X window ID)
constexpr std::int32_t editClose = 15;
constexpr std::int32_t editIdle = 19;    // called repeatedly by the host's GUI thread while the editor is open
constexpr std::int32_t identify = 22;
constexpr std::int32_t getChunk = 23;
constexpr std::int32_t setChunk = 24;
constexpr std::int32_t getInputProperties = 33;
constexpr std::int32_t getOutputProperties = 34;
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

// The editor's bounds as effEditGetRect gives them, in pixels.
struct Vst2Rect
{
    std::int16_t top;
    std::int16_t left;
    std::int16_t bottom;
    std::int16_t right;
};

static_assert (sizeof (Vst2Rect) == 8);

// What effGetInputProperties and effGetOutputProperties fill in for one pin
// (one channel). Labels need not end with a zero byte when they fill their
// field: a host reads at most the field's length.
struct Vst2PinProperties
{
    char label[64];
    std::int32_t flags;           // Vst2PinFlag bits
    std::int32_t arrangementType; // Vst2SpeakerArrangementType of the pin's bus
    char shortLabel[8];
    char future[48];
};

static_assert (sizeof (Vst2PinProperties) == 128);
static_assert (offsetof (Vst2PinProperties, flags) == 64);
static_assert (offsetof (Vst2PinProperties, shortLabel) == 72);

namespace Vst2PinFlag
{
constexpr std::int32_t isActive = 1 << 0;
constexpr std::int32_t isStereo = 1 << 1;   // the first pin of a stereo pair
constexpr std::int32_t useSpeaker = 1 << 2; // arrangementType is valid
} // namespace Vst2PinFlag

namespace Vst2SpeakerArrangementType
{
constexpr std::int32_t stereo = 1;
} // namespace Vst2SpeakerArrangementType

// What a host answers to audioMasterGetTime: a pointer to this record, which
// the plug-in may only read.
struct Vst2TimeInfo
{
    double samplePos;
    double sampleRate;    // Hz
    double nanoSeconds;
    double ppqPos;        // quarter notes
    double tempo;         // beats per minute
    double barStartPos;   // quarter notes
    double cycleStartPos; // quarter notes
    double cycleEndPos;   // quarter notes
    std::int32_t timeSigNumerator;
    std::int32_t timeSigDenominator;
    std::int32_t smpteOffset;    // subframes, 1/80 of a frame
    std::int32_t smpteFrameRate; // Vst2SmpteFrameRate
    std::int32_t samplesToNextClock;
    std::int32_t flags;          // Vst2TimeInfoFlag bits
};

static_assert (sizeof (Vst2TimeInfo) == 88);
static_assert (offsetof (Vst2TimeInfo, smpteOffset) == 72);
static_assert (offsetof (Vst2TimeInfo, flags) == 84);

namespace Vst2TimeInfoFlag
{
constexpr std::int32_t transportPlaying = 1 << 1;
constexpr std::int32_t nanosValid = 1 << 8;
constexpr std::int32_t ppqPosValid = 1 << 9;
constexpr std::int32_t tempoValid = 1 << 10;
constexpr std::int32_t barsValid = 1 << 11;
constexpr std::int32_t cyclePosValid = 1 << 12;
constexpr std::int32_t timeSigValid = 1 << 13;
constexpr std::int32_t smpteValid = 1 << 14;
constexpr std::int32_t clockValid = 1 << 15;
} // namespace Vst2TimeInfoFlag

namespace Vst2SmpteFrameRate
{
constexpr std::int32_t fps25 = 1;
} // namespace Vst2SmpteFrameRate

// Host callback opcodes.
namespace Vst2HostOpcode
{
constexpr std::int32_t version = 1; // audioMasterVersion
constexpr std::int32_t getTime = 7; // audioMasterGetTime
} // namespace Vst2HostOpcode
