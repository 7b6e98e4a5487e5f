#pragma once

#include "StereoTestBlock.h"
#include "Vst3HostApplication.h"
#include "Vst3Module.h"

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <cstdint>
#include <string>
#include <vector>

// One instance of the effect as a VST3 host makes it from a loaded module: the
// component ("Audio Module Class") created and initialised, its controller
// created from the class ID it names and initialised, the two connected, and
// processing started for stereo blocks of StereoTestBlock's size and rate.
// The destructor stops processing and takes everything down in the host's
// order. Needs no test framework; a step that fails leaves `error` set.
class Vst3Instance
{
public:
    Vst3Instance (Vst3Module& module, Steinberg::Vst::IHostApplication& host);
    ~Vst3Instance();

    Vst3Instance (const Vst3Instance&) = delete;
    Vst3Instance& operator= (const Vst3Instance&) = delete;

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

    // The ID of the parameter with this title, or -1 when there is none.
    Steinberg::Vst::ParamID parameterWithTitle (const char* title);
    // The ID of the parameter flagged as the host's bypass, or -1.
    Steinberg::Vst::ParamID bypassParameter();

    // Plays one block of the test tones; true when every output sample is finite.
    bool processBlockIsFinite();

    // Deactivates and activates the component again, which prepares the
    // effect afresh, as a host does when its audio settings change.
    void restartProcessing();

    std::string error; // the first step that failed, empty when none did

private:
    void startProcessing();

    Steinberg::IPtr<Steinberg::Vst::IComponent> component;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controller;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> componentConnection, controllerConnection;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processor;
    bool componentInitialised = false, controllerInitialised = false, connected = false, active = false;
};
