// Fuzzes the chunk of the built VST 2.4 plug-in TilvarOspen.so, loaded as a
// VST 2.4 host loads it: the input is the bank chunk a host hands over with
// effSetChunk when it reopens a project. The module is built with the
// sanitizers, so an over-read inside JUCE's wrapper or XML reader is caught
// where it happens.
//
// Every input meets the effect in the same start state: switched off and on
// again (which prepares it afresh) and holding startChunk, the chunk of an
// effect whose "Taste" a host set to startTaste (checked byte for byte before
// each input). After the chunk is handed over:
//  1. "Taste" is finite and within 0 to 1 (normalised);
//  2. the next processed block is finite;
//  3. when the header rules the chunk out (8 bytes or fewer, another magic, a
//     text length of 0 or less), "Taste" and the saved chunk are as they were;
//  4. the saved chunk holds the value in use: a second effect in the same
//     start state takes it to the same "Taste" and saves the same bytes.
//
// The two effects live for the whole run, as in a host that loads one chunk
// after another: making new ones for every input would take most of the time
// the fuzzer has.

#include "FuzzBlock.h"
#include "FuzzCheck.h"
#include "SeedFiles.h"
#include "StateBlob.h"
#include "StereoToneBuffers.h"
#include "Vst2Plugin.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <vector>

#ifndef TILVAR_VST2_MODULE
#error "TILVAR_VST2_MODULE must name the built VST 2.4 plug-in"
#endif

namespace
{
constexpr float startTaste = 0.375f; // normalised; 37.5 on the parameter's scale
constexpr std::int32_t tasteIndex = 0;
constexpr std::int32_t bankChunk = 0; // effGetChunk/effSetChunk index: 0 bank, 1 program

// A VST 2.4 host: knows its version and answers 0 to every other request.
std::intptr_t vst24Host (Vst2Effect*, std::int32_t opcode, std::int32_t, std::intptr_t, void*, float)
{
    return opcode == Vst2HostOpcode::version ? 2400 : 0;
}

class FuzzedEffect
{
public:
    FuzzedEffect() : plugin (TILVAR_VST2_MODULE, vst24Host)
    {
        if (plugin.effect == nullptr)
        {
            std::fprintf (stderr, "%s: %s\n", TILVAR_VST2_MODULE,
                          plugin.error.empty() ? "VSTPluginMain returned null" : plugin.error.c_str());
            std::exit (1);
        }

        plugin.dispatch (Vst2Opcode::setSampleRate, 0, 0, nullptr, static_cast<float> (FuzzBlock::sampleRate));
        plugin.dispatch (Vst2Opcode::setBlockSize, 0, FuzzBlock::numSamples);
        plugin.dispatch (Vst2Opcode::mainsChanged, 0, 1);
    }

    ~FuzzedEffect() { plugin.dispatch (Vst2Opcode::mainsChanged, 0, 0); }

    FuzzedEffect (const FuzzedEffect&) = delete;
    FuzzedEffect& operator= (const FuzzedEffect&) = delete;

    float taste() { return plugin.effect->getParameter (plugin.effect, tasteIndex); }
    void setTaste (float normalised) { plugin.effect->setParameter (plugin.effect, tasteIndex, normalised); }

    std::vector<std::uint8_t> save() { return plugin.chunk (bankChunk); }

    void restore (const std::uint8_t* data, std::size_t size)
    {
        plugin.dispatch (Vst2Opcode::setChunk, bankChunk, static_cast<std::intptr_t> (size),
                         const_cast<std::uint8_t*> (data));
    }

    // Switched off and on again, which prepares the effect afresh, and holding
    // the given chunk, which must save back unchanged.
    void startOver (const std::vector<std::uint8_t>& chunk)
    {
        plugin.dispatch (Vst2Opcode::mainsChanged, 0, 0);
        plugin.dispatch (Vst2Opcode::mainsChanged, 0, 1);
        restore (chunk.data(), chunk.size());
        fuzzCheck (save() == chunk, "the start chunk restores exactly");
    }

    bool processBlockIsFinite()
    {
        StereoToneBuffers tones (FuzzBlock::sampleRate, FuzzBlock::numSamples);
        tones.fillInput (0);
        plugin.effect->processReplacing (plugin.effect, tones.inPointers.data(), tones.outPointers.data(),
                                         FuzzBlock::numSamples);
        return tones.outputIsFinite();
    }

private:
    Vst2Plugin plugin;
};

// What a fresh effect saves after a host set "Taste" to this normalised value.
std::vector<std::uint8_t> freshSaveAt (float taste)
{
    FuzzedEffect effect;
    effect.setTaste (taste);
    return effect.save();
}

std::vector<std::uint8_t> startChunk;
FuzzedEffect* first = nullptr;
FuzzedEffect* second = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Every effect loads the module again; this handle keeps it loaded for the
    // whole run, since libFuzzer keeps pointers to the coverage counters inside
    // (the seeds' effects come and go).
    if (dlopen (TILVAR_VST2_MODULE, RTLD_NOW | RTLD_LOCAL) == nullptr)
    {
        std::fprintf (stderr, "%s: %s\n", TILVAR_VST2_MODULE, dlerror());
        std::exit (1);
    }

    if (const char* folder = SeedFiles::requestedFolder())
    {
        for (const float taste : SeedFiles::tasteValues)
            SeedFiles::write (folder, SeedFiles::nameFor ("vst2", taste), freshSaveAt (taste * 0.01f));

        std::exit (0);
    }

    startChunk = freshSaveAt (startTaste);
    first = new FuzzedEffect();
    second = new FuzzedEffect();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzFindings findings;
    findings.input = data;
    findings.inputSize = size;

    first->startOver (startChunk);
    const float tasteBefore = first->taste();
    findings.tasteBefore = tasteBefore;

    first->restore (data, size);
    const float taste = first->taste();
    findings.tasteAfter = taste;

    fuzzCheck (std::isfinite (taste) && taste >= 0.0f && taste <= 1.0f, "\"Taste\" is finite and within 0 to 1", &findings);
    fuzzCheck (first->processBlockIsFinite(), "the block processed after the restore is finite", &findings);

    const auto after = first->save();
    findings.saved = after;

    if (StateBlob::headerRejects (data, size))
    {
        fuzzCheck (taste == tasteBefore, "a chunk that its header rules out leaves \"Taste\" as it was", &findings);
        fuzzCheck (after == startChunk, "a chunk that its header rules out leaves the saved chunk as it was", &findings);
    }

    second->startOver (startChunk);
    second->restore (after.data(), after.size());
    const float secondTaste = second->taste();
    findings.secondTaste = secondTaste;
    findings.secondSaved = second->save();
    fuzzCheck (secondTaste == taste, "the saved chunk holds the value in use", &findings);
    fuzzCheck (findings.secondSaved == after, "restoring the saved chunk and saving again gives the same bytes", &findings);

    return 0;
}
