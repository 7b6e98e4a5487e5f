// The built TilvarOspen.vst3 with its editor open in a host's window on a private X server: a
// host's "Taste" that is not a number (NaN, an infinity) must leave the knob on screen showing
// the "Taste" the effect holds. The knob is observed as a user sees it, by the screen's pixels.

#include "EditorOnScreen.h"
#include "PrivateXServer.h"
#include "Vst3HostApplication.h"
#include "Vst3Module.h"
#include "Vst3ParameterChanges.h"
#include "Vst3PlugFrame.h"
#include "Vst3RunLoop.h"
#include "X11HostWindow.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#ifndef TILVAR_VST3_MODULE
#error "TILVAR_VST3_MODULE must name the shared library inside the built TilvarOspen.vst3 bundle"
#endif

using namespace Steinberg;
using namespace EditorOnScreen;

namespace
{
constexpr Vst::ParamID tasteId = 80579703; // JUCE's hash of "Taste", top bit cleared
constexpr int32 blockSize = 512;

template <typename Interface>
IPtr<Interface> queryAs (FUnknown* object)
{
    Interface* result = nullptr;

    if (object != nullptr && object->queryInterface (Interface::iid, reinterpret_cast<void**> (&result)) != kResultOk)
        result = nullptr;

    return owned (result);
}

// How the host's value reaches the effect.
enum class Route
{
    controller, // IEditController::setParamNormalized on the host's main thread (its editor, automation while stopped)
    blockQueue  // the parameter queue of a block, handed to process() on the host's audio thread
};

struct NonFiniteCase
{
    Route route;
    double value;
    const char* name;
};

void PrintTo (const NonFiniteCase& c, std::ostream* os) { *os << c.name; }

//==============================================================================
// One instance of the effect, processing, with its editor attached to a host window; the host's
// run loop is pumped by the test's thread, which is thereby the plug-in's message thread.
class Vst3EditorTest : public ::testing::TestWithParam<NonFiniteCase>
{
protected:
    static void SetUpTestSuite()
    {
        // JUCE inside the module connects to DISPLAY when it first needs the desktop.
        xServer = std::make_unique<PrivateXServer>();
        if (! xServer->displayName().empty())
            setenv ("DISPLAY", xServer->displayName().c_str(), 1);

        // Before the module connects: see X11HostWindow.
        window = std::make_unique<X11HostWindow> (editorWidth, editorHeight);
        module = std::make_unique<Vst3Module> (TILVAR_VST3_MODULE);
    }

    static void TearDownTestSuite()
    {
        module.reset();
        window.reset();
        xServer.reset();
    }

    void SetUp() override
    {
        ASSERT_FALSE (xServer->displayName().empty()) << "could not start Xvfb";
        ASSERT_TRUE (window->error.empty()) << window->error;
        ASSERT_TRUE (module->error.empty()) << TILVAR_VST3_MODULE << ": " << module->error;
        ASSERT_NO_FATAL_FAILURE (createInstance());
        ASSERT_NO_FATAL_FAILURE (startProcessing());
        ASSERT_NO_FATAL_FAILURE (openEditor());
    }

    void TearDown() override
    {
        if (view)
        {
            if (attached)
                view->removed();
            view->setFrame (nullptr);
            view = nullptr;
        }

        if (processing)
        {
            processor->setProcessing (false);
            component->setActive (false);
        }

        if (connected)
        {
            componentConnection->disconnect (controllerConnection);
            controllerConnection->disconnect (componentConnection);
        }

        processor = nullptr;
        componentConnection = nullptr;
        controllerConnection = nullptr;

        if (controller)
            controller->terminate();
        if (component)
            component->terminate();
    }

    void createInstance()
    {
        TUID componentId {};
        bool found = false;

        for (int32 i = 0; i < module->factory->countClasses() && ! found; ++i)
        {
            PClassInfo info {};
            if (module->factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            {
                std::memcpy (componentId, info.cid, sizeof (TUID));
                found = true;
            }
        }

        ASSERT_TRUE (found);
        Vst::IComponent* rawComponent = nullptr;
        ASSERT_EQ (module->factory->createInstance (componentId, Vst::IComponent::iid, reinterpret_cast<void**> (&rawComponent)), kResultOk);
        component = owned (rawComponent);
        ASSERT_EQ (component->initialize (&hostApplication), kResultOk);

        TUID controllerId {};
        ASSERT_EQ (component->getControllerClassId (controllerId), kResultOk);
        Vst::IEditController* rawController = nullptr;
        ASSERT_EQ (module->factory->createInstance (controllerId, Vst::IEditController::iid, reinterpret_cast<void**> (&rawController)), kResultOk);
        controller = owned (rawController);
        ASSERT_EQ (controller->initialize (&hostApplication), kResultOk);

        componentConnection = queryAs<Vst::IConnectionPoint> (component);
        controllerConnection = queryAs<Vst::IConnectionPoint> (controller);
        processor = queryAs<Vst::IAudioProcessor> (component);
        ASSERT_TRUE (componentConnection && controllerConnection && processor);
        ASSERT_EQ (componentConnection->connect (controllerConnection), kResultOk);
        ASSERT_EQ (controllerConnection->connect (componentConnection), kResultOk);
        connected = true;
    }

    void startProcessing()
    {
        Vst::SpeakerArrangement stereoIn = Vst::SpeakerArr::kStereo, stereoOut = Vst::SpeakerArr::kStereo;
        ASSERT_EQ (processor->setBusArrangements (&stereoIn, 1, &stereoOut, 1), kResultTrue);
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, 44100.0 };
        ASSERT_EQ (processor->setupProcessing (setup), kResultOk);
        ASSERT_EQ (component->activateBus (Vst::kAudio, Vst::kInput, 0, true), kResultOk);
        ASSERT_EQ (component->activateBus (Vst::kAudio, Vst::kOutput, 0, true), kResultOk);
        ASSERT_EQ (component->setActive (true), kResultOk);
        processor->setProcessing (true);
        processing = true;
    }

    void openEditor()
    {
        view = owned (controller->createView (Vst::ViewType::kEditor));
        ASSERT_TRUE (view);
        ASSERT_EQ (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultTrue);
        ASSERT_EQ (view->setFrame (&frame), kResultOk);

        ViewRect size;
        ASSERT_EQ (view->getSize (&size), kResultOk);
        // At a scale of 1, so that the knob is where the editor puts it.
        ASSERT_EQ (size.getWidth(), editorWidth);
        ASSERT_EQ (size.getHeight(), editorHeight);

        ASSERT_EQ (view->attached (reinterpret_cast<void*> (window->id()), kPlatformTypeX11EmbedWindowID), kResultTrue);
        attached = true;
        ASSERT_TRUE (runLoop.inUse()) << "the editor took no run loop from the frame";
        runLoop.pump (1000);
    }

    // One block of silence, its parameter changes given, on a thread of its own as a host's
    // audio thread.
    void processBlockWithTaste (double normalised)
    {
        Vst3ParameterChanges changes;
        changes.add (tasteId, 0, normalised);

        std::array<std::vector<float>, 2> in, out;
        for (auto* channels : { &in, &out })
            for (auto& channel : *channels)
                channel.assign (blockSize, 0.0f);
        std::array<float*, 2> inPointers { in[0].data(), in[1].data() }, outPointers { out[0].data(), out[1].data() };

        Vst::AudioBusBuffers inputBus {}, outputBus {};
        inputBus.numChannels = 2;
        inputBus.channelBuffers32 = inPointers.data();
        outputBus.numChannels = 2;
        outputBus.channelBuffers32 = outPointers.data();

        Vst::ProcessData data {};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = blockSize;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inputBus;
        data.outputs = &outputBus;
        data.inputParameterChanges = &changes;

        tresult result = kResultFalse;
        std::thread audioThread ([&] { result = processor->process (data); });
        audioThread.join();
        EXPECT_EQ (result, kResultOk);
    }

    void sendTaste (Route route, double normalised)
    {
        if (route == Route::controller)
            controller->setParamNormalized (tasteId, normalised);
        else
            processBlockWithTaste (normalised);
    }

    static std::vector<std::uint32_t> knobOnScreen() { return window->screenPixels (knobX, knobY, knobSize, knobSize); }

    // Pumps until the knob on screen differs from `before` (at most a few seconds), then a little
    // longer so that it is drawn whole.
    std::vector<std::uint32_t> knobOnScreenOnceChangedFrom (const std::vector<std::uint32_t>& before)
    {
        for (int waited = 0; waited < 5000 && knobOnScreen() == before; waited += 50)
            runLoop.pump (50);

        runLoop.pump (300);
        return knobOnScreen();
    }

    static std::unique_ptr<PrivateXServer> xServer;
    static std::unique_ptr<X11HostWindow> window;
    static std::unique_ptr<Vst3Module> module;

    Vst3HostApplication hostApplication;
    Vst3RunLoop runLoop;
    Vst3PlugFrame frame { runLoop };
    IPtr<Vst::IComponent> component;
    IPtr<Vst::IEditController> controller;
    IPtr<Vst::IConnectionPoint> componentConnection, controllerConnection;
    IPtr<Vst::IAudioProcessor> processor;
    IPtr<IPlugView> view;
    bool connected = false, processing = false, attached = false;
};

std::unique_ptr<PrivateXServer> Vst3EditorTest::xServer;
std::unique_ptr<X11HostWindow> Vst3EditorTest::window;
std::unique_ptr<Vst3Module> Vst3EditorTest::module;

TEST_P (Vst3EditorTest, KnobOnScreenKeepsShowingTasteAfterANonFiniteValue)
{
    const auto& c = GetParam();
    const auto atDefault = knobOnScreen();

    // "Taste" 70, reached the ordinary way; the knob on screen follows it.
    sendTaste (c.route, 0.7);
    const auto at70 = knobOnScreenOnceChangedFrom (atDefault);
    ASSERT_GT (countDifferences (at70, atDefault), 100) << "the knob on screen did not follow a change of Taste";

    sendTaste (c.route, c.value);
    runLoop.pump (500);

    EXPECT_EQ (countDifferences (knobOnScreen(), at70), 0) << "pixels of the knob that no longer show Taste 70";
}

INSTANTIATE_TEST_SUITE_P (
    Values, Vst3EditorTest,
    ::testing::Values (NonFiniteCase { Route::controller, std::numeric_limits<double>::quiet_NaN(), "ControllerNaN" },
                       NonFiniteCase { Route::controller, -std::numeric_limits<double>::quiet_NaN(), "ControllerMinusNaN" },
                       NonFiniteCase { Route::controller, std::numeric_limits<double>::infinity(), "ControllerPlusInf" },
                       NonFiniteCase { Route::controller, -std::numeric_limits<double>::infinity(), "ControllerMinusInf" },
                       NonFiniteCase { Route::blockQueue, std::numeric_limits<double>::quiet_NaN(), "BlockQueueNaN" },
                       NonFiniteCase { Route::blockQueue, -std::numeric_limits<double>::quiet_NaN(), "BlockQueueMinusNaN" },
                       NonFiniteCase { Route::blockQueue, std::numeric_limits<double>::infinity(), "BlockQueuePlusInf" },
                       NonFiniteCase { Route::blockQueue, -std::numeric_limits<double>::infinity(), "BlockQueueMinusInf" }),
    [] (const ::testing::TestParamInfo<NonFiniteCase>& info) { return std::string (info.param.name); });
} // namespace
