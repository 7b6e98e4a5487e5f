#pragma once

#include "Vst3HostApplication.h"
#include "Vst3Module.h"

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// One instance of the effect as a VST3 host makes it from a loaded module: the
// component ("Audio Module Class") created and initialised, its controller
// created from the class ID it names and initialised, and the two connected.
// Processing starts only when asked (startProcessing). The destructor stops
// processing that it started and takes everything down in the host's order.
// Needs no test framework; a step that fails leaves `error` set. The host
// tests and the VST3 fuzzer both make their instances with it.
class Vst3Instance
{
public:
    Vst3Instance (Vst3Module& module, Steinberg::Vst::IHostApplication& host);
    ~Vst3Instance();

    Vst3Instance (const Vst3Instance&) = delete;
    Vst3Instance& operator= (const Vst3Instance&) = delete;

    // The ID under which the controller lists "Taste": JUCE's hash of the
    // parameter's ID, top bit cleared. The host tests check the title.
    static constexpr Steinberg::Vst::ParamID tasteId = 80579703;

    // Sets the component up for stereo single-precision processing at
    // sampleRateHz in blocks of up to maxBlockSize samples and starts
    // processing, in the order a host does; a step that fails sets `error`.
    // The destructor stops processing again.
    void startProcessing (double sampleRateHz, Steinberg::int32 maxBlockSize);

    // Deactivates and activates the component again, which prepares the
    // effect afresh, as a host does when its audio settings change.
    void restartProcessing();

    // Plays one block of the test tones at the rate and block size processing
    // started with; true when every output sample is finite.
    bool processBlockIsFinite();

    // The component state, as a host saves it.
    std::vector<std::uint8_t> save();

    // What a host does when a project's state arrives: the stored bytes to the
    // component, then the same bytes to the controller.
    void restore (const std::uint8_t* data, std::size_t size);

    // A parameter's normalised value (0 to 1) as the controller shows it.
    double parameter (Steinberg::Vst::ParamID id);

    // Sets a parameter from the controller, as a host's editor or automation
    // lane does while nothing plays; the controller passes it to the effect.
    void setParameter (Steinberg::Vst::ParamID id, double normalised);

    // The controller's description of the first parameter it lists that
    // matches, if any.
    std::optional<Steinberg::Vst::ParameterInfo> parameterWhere (
        const std::function<bool (const Steinberg::Vst::ParameterInfo&)>& matches);

    // The ID of the parameter with this title, or -1 when there is none.
    Steinberg::Vst::ParamID parameterWithTitle (const char* title);
    // The ID of the parameter flagged as the host's bypass, or -1.
    Steinberg::Vst::ParamID bypassParameter();

    const Steinberg::IPtr<Steinberg::Vst::IComponent>& component() const { return componentPart; }
    const Steinberg::IPtr<Steinberg::Vst::IEditController>& controller() const { return controllerPart; }
    const Steinberg::IPtr<Steinberg::Vst::IAudioProcessor>& processor() const { return processorPart; }

    Steinberg::TUID componentClassId {};  // the factory's audio effect class
    Steinberg::TUID controllerClassId {}; // the controller class the component names
    std::string error; // the first step that failed, empty when none did

private:
    Steinberg::IPtr<Steinberg::Vst::IComponent> componentPart;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controllerPart;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> componentConnection, controllerConnection;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processorPart;
    bool componentInitialised = false, controllerInitialised = false, connected = false, active = false;
    double processingSampleRate = 0.0;     // Hz
    Steinberg::int32 processingBlockSize = 0; // samples
};
