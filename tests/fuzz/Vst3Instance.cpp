/*
 * Builds one VST3 effect instance the way a host does and drives it afterwards. The constructor
 * finds the factory's audio effect class, creates and initialises the component, creates the
 * controller from the class ID the component names, connects the two both ways and starts stereo
 * processing. A failed step sets error and returns, leaving later pointers null and their flags
 * false, so the destructor undoes only what was done: stop processing, disconnect, release the
 * queried interfaces, terminate the controller, then the component. The other methods call
 * component, controller and processor without null checks, so they need a constructor that left
 * error empty.
 */
#include "Vst3Instance.h"

#include "Vst3MemoryStream.h"

#include <cstring>

using namespace Steinberg;

namespace
{
// Returns an owned pointer to the object's Interface, or null when object is null or the query
// fails; owned() takes over the reference queryInterface added instead of adding another.
template <typename Interface>
IPtr<Interface> queryAs (FUnknown* object)
{
    Interface* result = nullptr;

    // A failed query's output is reset, so nothing it may have written is ever owned.
    if (object != nullptr && object->queryInterface (Interface::iid, reinterpret_cast<void**> (&result)) != kResultOk)
        result = nullptr;

    return owned (result);
}

// The component's class: the one the factory lists as an audio effect.
bool findComponentClass (IPluginFactory& factory, TUID classId)
{
    // The first class in the factory's order whose category matches wins; any later ones are
    // ignored.
    for (int32 i = 0; i < factory.countClasses(); ++i)
    {
        PClassInfo info {};

        if (factory.getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
        {
            std::memcpy (classId, info.cid, sizeof (TUID));
            return true;
        }
    }

    return false;
}

// Widens each ASCII byte to a TChar and compares them in order; the final check makes it an exact
// match, so "Taste" does not match a title "Taster", whose sixth TChar is 'r' rather than 0.
bool titleIs (const Vst::String128 title, const char* ascii)
{
    int i = 0;

    for (; ascii[i] != 0; ++i)
        if (title[i] != static_cast<Vst::TChar> (ascii[i]))
            return false;

    return title[i] == 0;
}
} // namespace

Vst3Instance::Vst3Instance (Vst3Module& module, Vst::IHostApplication& host)
{
    TUID componentId {};

    if (module.factory == nullptr || ! findComponentClass (*module.factory, componentId))
    {
        error = "the factory lists no audio effect class";
        return;
    }

    Vst::IComponent* rawComponent = nullptr;

    if (module.factory->createInstance (componentId, Vst::IComponent::iid, reinterpret_cast<void**> (&rawComponent)) != kResultOk)
    {
        error = "the component cannot be created";
        return;
    }

    component = owned (rawComponent);
    // The flag records the result rather than failing here, so the destructor terminates the
    // component only when initialize succeeded.
    componentInitialised = component->initialize (&host) == kResultOk;

    TUID controllerId {};
    Vst::IEditController* rawController = nullptr;

    // Short-circuiting means the component is asked for its controller's class ID only once it is
    // initialised.
    if (! componentInitialised
        || component->getControllerClassId (controllerId) != kResultOk
        || module.factory->createInstance (controllerId, Vst::IEditController::iid, reinterpret_cast<void**> (&rawController)) != kResultOk)
    {
        error = "the controller cannot be created";
        return;
    }

    controller = owned (rawController);
    controllerInitialised = controller->initialize (&host) == kResultOk;

    componentConnection = queryAs<Vst::IConnectionPoint> (component);
    controllerConnection = queryAs<Vst::IConnectionPoint> (controller);
    processor = queryAs<Vst::IAudioProcessor> (component);

    // All four are needed before connecting: the connection points for the two-way link, the
    // processor for startProcessing.
    if (! controllerInitialised || ! componentConnection || ! controllerConnection || ! processor)
    {
        error = "the controller cannot be initialised or connected";
        return;
    }

    connected = componentConnection->connect (controllerConnection) == kResultOk
             && controllerConnection->connect (componentConnection) == kResultOk;

    if (! connected)
    {
        error = "the component and the controller do not connect";
        return;
    }

    startProcessing();
}

Vst3Instance::~Vst3Instance()
{
    if (active)
    {
        // Processing stops before deactivation, the reverse of startProcessing's order.
        processor->setProcessing (false);
        component->setActive (false);
    }

    if (connected)
    {
        componentConnection->disconnect (controllerConnection);
        controllerConnection->disconnect (componentConnection);
    }

    // The interfaces queried from component and controller are released before either is
    // terminated.
    processor = nullptr;
    componentConnection = nullptr;
    controllerConnection = nullptr;

    if (controllerInitialised)
        controller->terminate();

    if (componentInitialised)
        component->terminate();
}

void Vst3Instance::startProcessing()
{
    Vst::SpeakerArrangement stereoIn = Vst::SpeakerArr::kStereo, stereoOut = Vst::SpeakerArr::kStereo;
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, StereoTestBlock::numSamples, StereoTestBlock::sampleRate };

    // Bus arrangement and setup come before the buses are activated, and the component is
    // activated last; active is set only when every step succeeded.
    if (processor->setBusArrangements (&stereoIn, 1, &stereoOut, 1) != kResultTrue
        || processor->setupProcessing (setup) != kResultOk
        || component->activateBus (Vst::kAudio, Vst::kInput, 0, true) != kResultOk
        || component->activateBus (Vst::kAudio, Vst::kOutput, 0, true) != kResultOk
        || component->setActive (true) != kResultOk)
    {
        error = "processing cannot be set up";
        return;
    }

    active = true;
    processor->setProcessing (true);
}

// Keeps the bus arrangement and setup from startProcessing and only cycles activation.
void Vst3Instance::restartProcessing()
{
    if (active)
    {
        processor->setProcessing (false);
        component->setActive (false);
        active = false;
    }

    // On failure active stays false, so the destructor does not stop processing again.
    if (component->setActive (true) != kResultOk)
    {
        error = "the component does not activate again";
        return;
    }

    active = true;
    processor->setProcessing (true);
}

std::vector<std::uint8_t> Vst3Instance::save()
{
    Vst3MemoryStream stream;
    // The result of getState is not checked; the bytes are whatever the stream received, possibly
    // none.
    component->getState (&stream);
    return stream.bytes;
}

void Vst3Instance::restore (const std::uint8_t* data, std::size_t size)
{
    // Copied once, then read through two separate streams so each reader starts at the first byte.
    const std::vector<std::uint8_t> bytes (data, data + size);
    Vst3MemoryStream forComponent (bytes);
    component->setState (&forComponent);
    Vst3MemoryStream forController (bytes);
    controller->setComponentState (&forController);
}

double Vst3Instance::parameter (Vst::ParamID id)
{
    return controller->getParamNormalized (id);
}

void Vst3Instance::setParameter (Vst::ParamID id, double normalised)
{
    controller->setParamNormalized (id, normalised);
}

Vst::ParamID Vst3Instance::parameterWithTitle (const char* title)
{
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};

        if (controller->getParameterInfo (i, info) == kResultOk && titleIs (info.title, title))
            return info.id;
    }

    // -1 converted to the unsigned ParamID is the not-found value callers compare against.
    return static_cast<Vst::ParamID> (-1);
}

Vst::ParamID Vst3Instance::bypassParameter()
{
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};

        if (controller->getParameterInfo (i, info) == kResultOk && (info.flags & Vst::ParameterInfo::kIsBypass) != 0)
            return info.id;
    }

    return static_cast<Vst::ParamID> (-1);
}

bool Vst3Instance::processBlockIsFinite()
{
    StereoTestBlock block;

    // One stereo bus each way over the block's buffers; everything else in ProcessData stays
    // zeroed, so no parameter changes or events are sent.
    Vst::AudioBusBuffers inputBus {}, outputBus {};
    inputBus.numChannels = 2;
    inputBus.channelBuffers32 = block.inPointers.data();
    outputBus.numChannels = 2;
    outputBus.channelBuffers32 = block.outPointers.data();

    Vst::ProcessData data {};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = StereoTestBlock::numSamples;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;

    // The return code is ignored; only the output samples are judged.
    processor->process (data);
    return block.outputIsFinite();
}
