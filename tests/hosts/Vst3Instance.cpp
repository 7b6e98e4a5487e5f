/*
 * Implements the host side of one effect instance. The constructor finds the audio effect class,
 * creates and initialises the component, creates and initialises the controller that the component
 * names, then connects the two both ways. It stops at the first failing step and sets `error`.
 * Flags recorded along the way (initialised, connected, active) tell the destructor which steps to
 * undo, in reverse order. startProcessing records the rate and block size that
 * processBlockIsFinite later plays with, and restartProcessing toggles activation around it. State
 * passes through Vst3MemoryStream, and parameter values go through the controller.
 */
#include "Vst3Instance.h"

#include "StereoToneBuffers.h"
#include "Vst3MemoryStream.h"
#include "Vst3QueryInterface.h"
#include "Vst3StereoProcessData.h"

#include <cstring>

using namespace Steinberg;

namespace
{
// The component's class: the one the factory lists as an audio effect.
bool findComponentClass (IPluginFactory& factory, TUID classId)
{
    // Takes the first class whose category matches exactly, so a later audio effect class in the
    // same factory is never used.
    for (int32 i = 0; i < factory.countClasses(); ++i)
    {
        PClassInfo info {};

        if (factory.getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
        {
            // TUID is a 16-byte array, so it is copied with memcpy rather than assigned.
            std::memcpy (classId, info.cid, sizeof (TUID));
            return true;
        }
    }

    return false;
}

// Compares a UTF-16 title with an ASCII string one character at a time, widening each char. It
// matches only if the title ends exactly where ascii does, so "Taste" does not match a title
// "Tastes".
bool titleIs (const Vst::String128 title, const char* ascii)
{
    int i = 0;

    for (; ascii[i] != 0; ++i)
        if (title[i] != static_cast<Vst::TChar> (ascii[i]))
            return false;

    return title[i] == 0;
}

// The host's steps to stereo processing; returns the step that failed, empty
// when none did.
std::string startStereoProcessing (Vst::IComponent& component, Vst::IAudioProcessor& processor,
                                   double sampleRateHz, int32 maxBlockSize)
{
    Vst::SpeakerArrangement stereoIn = Vst::SpeakerArr::kStereo, stereoOut = Vst::SpeakerArr::kStereo;
    // Aggregate order is process mode, sample size, max samples per block, sample rate; kSample32
    // selects single-precision buffers.
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxBlockSize, sampleRateHz };

    if (processor.setBusArrangements (&stereoIn, 1, &stereoOut, 1) != kResultTrue)
        return "the stereo bus arrangement is refused";
    if (processor.setupProcessing (setup) != kResultOk)
        return "the processing set-up is refused";
    if (component.activateBus (Vst::kAudio, Vst::kInput, 0, true) != kResultOk)
        return "the input bus does not activate";
    if (component.activateBus (Vst::kAudio, Vst::kOutput, 0, true) != kResultOk)
        return "the output bus does not activate";
    if (component.setActive (true) != kResultOk)
        return "the component does not activate";

    // The result of setProcessing is ignored, so success depends only on the earlier steps.
    processor.setProcessing (true);
    return {};
}
} // namespace

Vst3Instance::Vst3Instance (Vst3Module& module, Vst::IHostApplication& host)
{
    // Short-circuits, so a null factory is never searched.
    if (module.factory == nullptr || ! findComponentClass (*module.factory, componentClassId))
    {
        error = "the factory lists no audio effect class";
        return;
    }

    Vst::IComponent* rawComponent = nullptr;

    if (module.factory->createInstance (componentClassId, Vst::IComponent::iid, reinterpret_cast<void**> (&rawComponent)) != kResultOk)
    {
        error = "the component cannot be created";
        return;
    }

    // owned takes over the reference that createInstance handed out, so the IPtr releases it
    // exactly once.
    componentPart = owned (rawComponent);
    // Recorded so the destructor terminates only a component whose initialize succeeded.
    componentInitialised = componentPart->initialize (&host) == kResultOk;

    Vst::IEditController* rawController = nullptr;

    // The controller class is only asked for once the component has initialised, and the
    // controller is only created once that ID is known.
    if (! componentInitialised
        || componentPart->getControllerClassId (controllerClassId) != kResultOk
        || module.factory->createInstance (controllerClassId, Vst::IEditController::iid, reinterpret_cast<void**> (&rawController)) != kResultOk)
    {
        error = "the controller cannot be created";
        return;
    }

    controllerPart = owned (rawController);
    controllerInitialised = controllerPart->initialize (&host) == kResultOk;

    // If any of these comes back empty, construction stops below.
    componentConnection = queryAs<Vst::IConnectionPoint> (componentPart);
    controllerConnection = queryAs<Vst::IConnectionPoint> (controllerPart);
    processorPart = queryAs<Vst::IAudioProcessor> (componentPart);

    if (! controllerInitialised || ! componentConnection || ! controllerConnection || ! processorPart)
    {
        error = "the controller cannot be initialised or connected";
        return;
    }

    // Both directions must succeed for `connected` to be true, and only then does the destructor
    // disconnect.
    connected = componentConnection->connect (controllerConnection) == kResultOk
             && controllerConnection->connect (componentConnection) == kResultOk;

    if (! connected)
        error = "the component and the controller do not connect";
}

// Undoes construction in reverse: it stops processing and deactivates, disconnects, drops the
// queried interfaces, then terminates the controller before the component.
Vst3Instance::~Vst3Instance()
{
    if (active)
    {
        processorPart->setProcessing (false);
        componentPart->setActive (false);
    }

    if (connected)
    {
        componentConnection->disconnect (controllerConnection);
        controllerConnection->disconnect (componentConnection);
    }

    processorPart = nullptr;
    componentConnection = nullptr;
    controllerConnection = nullptr;

    if (controllerInitialised)
        controllerPart->terminate();

    if (componentInitialised)
        componentPart->terminate();
}

void Vst3Instance::startProcessing (double sampleRateHz, int32 maxBlockSize)
{
    // Dereferences both parts, so construction must have succeeded (empty `error`).
    const auto failedStep = startStereoProcessing (*componentPart, *processorPart, sampleRateHz, maxBlockSize);

    if (! failedStep.empty())
    {
        error = "processing cannot be set up: " + failedStep;
        return;
    }

    // The rate and block size are stored only on success; otherwise processBlockIsFinite sees 0
    // and 0.
    active = true;
    processingSampleRate = sampleRateHz;
    processingBlockSize = maxBlockSize;
}

// If processing was never active, this only activates the component and starts processing.
void Vst3Instance::restartProcessing()
{
    if (active)
    {
        processorPart->setProcessing (false);
        componentPart->setActive (false);
        active = false;
    }

    // On failure `active` stays false, so the destructor will not deactivate again.
    if (componentPart->setActive (true) != kResultOk)
    {
        error = "the component does not activate again";
        return;
    }

    active = true;
    processorPart->setProcessing (true);
}

bool Vst3Instance::processBlockIsFinite()
{
    StereoToneBuffers tones (processingSampleRate, processingBlockSize);
    tones.fillInput (0);
    Vst3StereoProcessData process (tones);

    // The result of process is ignored; only whether the output is finite counts.
    processorPart->process (process.data);
    return tones.outputIsFinite();
}

std::vector<std::uint8_t> Vst3Instance::save()
{
    Vst3MemoryStream stream;
    // getState writes from position 0, and its result is ignored, so a failing component yields
    // whatever was written, possibly nothing.
    componentPart->getState (&stream);
    return stream.bytes;
}

void Vst3Instance::restore (const std::uint8_t* data, std::size_t size)
{
    // Each stream gets its own copy and position 0, so the controller reads the same bytes from
    // the start after the component has consumed its stream.
    const std::vector<std::uint8_t> bytes (data, data + size);
    Vst3MemoryStream forComponent (bytes);
    componentPart->setState (&forComponent);
    Vst3MemoryStream forController (bytes);
    controllerPart->setComponentState (&forController);
}

double Vst3Instance::parameter (Vst::ParamID id)
{
    return controllerPart->getParamNormalized (id);
}

void Vst3Instance::setParameter (Vst::ParamID id, double normalised)
{
    controllerPart->setParamNormalized (id, normalised);
}

std::optional<Vst::ParameterInfo> Vst3Instance::parameterWhere (const std::function<bool (const Vst::ParameterInfo&)>& matches)
{
    for (int32 i = 0; i < controllerPart->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};

        if (controllerPart->getParameterInfo (i, info) == kResultOk && matches (info))
            return info;
    }

    return std::nullopt;
}

Vst::ParamID Vst3Instance::parameterWithTitle (const char* title)
{
    const auto info = parameterWhere ([title] (const Vst::ParameterInfo& i) { return titleIs (i.title, title); });
    // -1 cast to the unsigned ParamID gives its largest value, which serves as "not found".
    return info ? info->id : static_cast<Vst::ParamID> (-1);
}

Vst::ParamID Vst3Instance::bypassParameter()
{
    // The first parameter carrying the kIsBypass flag wins.
    const auto info = parameterWhere ([] (const Vst::ParameterInfo& i) { return (i.flags & Vst::ParameterInfo::kIsBypass) != 0; });
    return info ? info->id : static_cast<Vst::ParamID> (-1);
}
