// Fuzzes the component state of the built TilvarOspen.vst3, loaded as a VST3
// host loads it: the input goes to IComponent::setState and then to the
// controller's setComponentState, as when a host reopens a project. The module
// is built with the sanitizers, so an over-read inside JUCE's wrapper or XML
// reader is caught where it happens.
//
// Every input meets the instance in the same start state: processing started
// afresh, and holding startState, the state of an instance whose "Taste" a
// host set to startTaste (checked byte for byte before each input). After the
// input is restored:
//  1. "Taste" is finite and within 0 to 1 (normalised);
//  2. the next processed block is finite;
//  3. when the magic of the state blob occurs nowhere in the input, so that no
//     part of it can be a state, "Taste" is as it was and the saved state
//     still starts with the same blob (the wrapper's private part may have
//     changed: it only holds the bypass);
//  4. the save holds the value in use: a second instance in the same start
//     state restores it to the same "Taste" and saves the same bytes.
//
// The two instances live for the whole run, as in a host that restores one
// state after another: making new ones for every input would take most of the
// time the fuzzer has.

#include "FuzzBlock.h"
#include "FuzzCheck.h"
#include "SeedFiles.h"
#include "StateBlob.h"
#include "Vst3Instance.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#ifndef TILVAR_VST3_MODULE
#error "TILVAR_VST3_MODULE must name the shared library inside the built TilvarOspen.vst3 bundle"
#endif

using namespace Steinberg;

namespace
{
constexpr double startTaste = 0.375; // normalised; 37.5 on the parameter's scale

void stopWith (const std::string& error)
{
    std::fprintf (stderr, "%s: %s\n", TILVAR_VST3_MODULE, error.c_str());
    std::exit (1);
}

// Loaded once and never unloaded: libFuzzer keeps pointers to the coverage
// counters inside the module.
Vst3Module* module = nullptr;
Vst3HostApplication host;
Vst::ParamID tasteId = 0;
Vst::ParamID bypassId = 0;

class FuzzedInstance : public Vst3Instance
{
public:
    FuzzedInstance() : Vst3Instance (*module, host)
    {
        if (error.empty())
            startProcessing (FuzzBlock::sampleRate, FuzzBlock::numSamples);

        if (! error.empty())
            stopWith (error);
    }

    // Processing started afresh and holding the given state, which must save
    // back unchanged.
    void startOver (const std::vector<std::uint8_t>& state)
    {
        restartProcessing();

        if (! error.empty())
            stopWith (error);

        restore (state.data(), state.size());
        fuzzCheck (save() == state, "the start state restores exactly");
    }
};

// What a fresh instance saves after a host set "Taste" (and the bypass) so.
std::vector<std::uint8_t> freshSaveAt (double taste, bool bypassed = false)
{
    FuzzedInstance instance;
    instance.setParameter (tasteId, taste);
    instance.setParameter (bypassId, bypassed ? 1.0 : 0.0);
    return instance.save();
}

std::vector<std::uint8_t> startState;
FuzzedInstance* first = nullptr;
FuzzedInstance* second = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    module = new Vst3Module (TILVAR_VST3_MODULE);

    if (! module->error.empty())
        stopWith (module->error);

    first = new FuzzedInstance();
    tasteId = first->parameterWithTitle ("Taste");
    bypassId = first->bypassParameter();

    if (tasteId == static_cast<Vst::ParamID> (-1) || bypassId == static_cast<Vst::ParamID> (-1))
        stopWith ("the controller lists no \"Taste\" or no bypass parameter");

    if (const char* folder = SeedFiles::requestedFolder())
    {
        for (const float taste : SeedFiles::tasteValues)
            SeedFiles::write (folder, SeedFiles::nameFor ("vst3", taste), freshSaveAt (taste * 0.01f));

        SeedFiles::write (folder, SeedFiles::nameFor ("vst3-bypassed", 45.0f), freshSaveAt (0.45f, true));
        std::exit (0);
    }

    startState = freshSaveAt (startTaste);
    second = new FuzzedInstance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzFindings findings;
    findings.input = data;
    findings.inputSize = size;

    first->startOver (startState);
    findings.tasteBefore = first->parameter (tasteId);

    first->restore (data, size);
    const double taste = first->parameter (tasteId);
    findings.tasteAfter = taste;

    fuzzCheck (std::isfinite (taste) && taste >= 0.0 && taste <= 1.0, "\"Taste\" is finite and within 0 to 1", &findings);
    fuzzCheck (first->processBlockIsFinite(), "the block processed after the restore is finite", &findings);

    const auto after = first->save();
    findings.saved = after;

    if (StateBlob::lacksMagic (data, size))
    {
        fuzzCheck (taste == findings.tasteBefore, "a state without a blob leaves \"Taste\" as it was", &findings);
        fuzzCheck (StateBlob::leadingBlob (after) == StateBlob::leadingBlob (startState),
                   "a state without a blob leaves the saved blob as it was", &findings);
    }

    second->startOver (startState);
    second->restore (after.data(), after.size());
    findings.secondTaste = second->parameter (tasteId);
    findings.secondSaved = second->save();
    fuzzCheck (findings.secondTaste == taste, "the save holds the value in use", &findings);
    fuzzCheck (findings.secondSaved == after, "restoring the save and saving again gives the same bytes", &findings);

    return 0;
}
