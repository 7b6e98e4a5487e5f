// The built TilvarOspen.vst3 with its editor open in a host's window on a private X server: a
// host's "Taste" that is not a number (NaN, an infinity) must leave the knob on screen showing
// the "Taste" the effect holds. The knob is observed as a user sees it, by the screen's pixels.

#include "EditorOnScreen.h"
#include "NonFiniteValues.h"
#include "StereoToneBuffers.h"
#include "Vst3HostApplication.h"
#include "Vst3Instance.h"
#include "Vst3Module.h"
#include "Vst3ParameterChanges.h"
#include "Vst3PlugFrame.h"
#include "Vst3RunLoop.h"
#include "Vst3StereoProcessData.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#ifndef TILVAR_VST3_MODULE
#error "TILVAR_VST3_MODULE must name the shared library inside the built TilvarOspen.vst3 bundle"
#endif

using namespace Steinberg;
using namespace EditorOnScreen;

namespace
{
constexpr Vst::ParamID tasteId = Vst3Instance::tasteId;
constexpr double sampleRate = 44100.0; // Hz
constexpr int32 blockSize = 512;

// How the host's value reaches the effect.
enum class Route
{
    controller, // IEditController::setParamNormalized on the host's main thread (its editor, automation while stopped)
    blockQueue  // the parameter queue of a block, handed to process() on the host's audio thread
};

//==============================================================================
// One instance of the effect, processing, with its editor attached to a host window; the host's
// run loop is pumped by the test's thread, which is thereby the plug-in's message thread.
class Vst3EditorTest : public ::testing::TestWithParam<NonFiniteCase<Route>>
{
protected:
    static void SetUpTestSuite()
    {
        // Before the module is loaded: JUCE inside it connects to DISPLAY when it first needs it.
        screen = std::make_unique<HostScreen>();
        module = std::make_unique<Vst3Module> (TILVAR_VST3_MODULE);
    }

    static void TearDownTestSuite()
    {
        module.reset();
        screen.reset();
    }

    void SetUp() override
    {
        ASSERT_EQ (screen->error(), "");
        ASSERT_TRUE (module->error.empty()) << TILVAR_VST3_MODULE << ": " << module->error;
        instance = std::make_unique<Vst3Instance> (*module, hostApplication);
        ASSERT_EQ (instance->error, "");
        instance->startProcessing (sampleRate, blockSize);
        ASSERT_EQ (instance->error, "");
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

        instance.reset();
    }

    void openEditor()
    {
        view = owned (instance->controller()->createView (Vst::ViewType::kEditor));
        ASSERT_TRUE (view);
        ASSERT_EQ (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultTrue);
        ASSERT_EQ (view->setFrame (&frame), kResultOk);

        ViewRect size;
        ASSERT_EQ (view->getSize (&size), kResultOk);
        // At a scale of 1, so that the knob is where the editor puts it.
        ASSERT_EQ (size.getWidth(), EditorLayout::editorWidth);
        ASSERT_EQ (size.getHeight(), EditorLayout::editorHeight);

        const auto blank = knobOnScreen();
        ASSERT_EQ (view->attached (reinterpret_cast<void*> (screen->windowId()), kPlatformTypeX11EmbedWindowID), kResultTrue);
        attached = true;
        ASSERT_TRUE (runLoop.inUse()) << "the editor took no run loop from the frame";

        const auto drawn = screen->settledKnob (hostLoop(), [&] (const Pixels& knob) { return knob != blank; },
                                                "drawn over the blank window");
        ASSERT_EQ (drawn.error, "");
    }

    // One block of the test tones with its parameter changes, on a thread of its own as a
    // host's audio thread.
    void processBlockWithTaste (double normalised)
    {
        Vst3ParameterChanges changes;
        changes.add (tasteId, 0, normalised);

        StereoToneBuffers tones (sampleRate, blockSize);
        tones.fillInput (0);
        Vst3StereoProcessData process (tones);
        process.data.inputParameterChanges = &changes;

        tresult result = kResultFalse;
        std::thread audioThread ([&] { result = instance->processor()->process (process.data); });
        audioThread.join();
        EXPECT_EQ (result, kResultOk);
    }

    void sendTaste (Route route, double normalised)
    {
        if (route == Route::controller)
            instance->controller()->setParamNormalized (tasteId, normalised);
        else
            processBlockWithTaste (normalised);
    }

    static Pixels knobOnScreen() { return screen->knobPixels(); }

    Pump hostLoop()
    {
        return [this] (int milliseconds) { runLoop.pump (milliseconds); };
    }

    static std::unique_ptr<HostScreen> screen;
    static std::unique_ptr<Vst3Module> module;

    Vst3HostApplication hostApplication;
    Vst3RunLoop runLoop;
    Vst3PlugFrame frame { runLoop };
    std::unique_ptr<Vst3Instance> instance;
    IPtr<IPlugView> view;
    bool attached = false;
};

std::unique_ptr<HostScreen> Vst3EditorTest::screen;
std::unique_ptr<Vst3Module> Vst3EditorTest::module;

TEST_P (Vst3EditorTest, KnobOnScreenKeepsShowingTasteAfterANonFiniteValue)
{
    const auto& [sent, nonFinite] = GetParam();
    const auto atDefault = knobOnScreen();

    // "Taste" 70, reached the ordinary way; the knob on screen follows it.
    sendTaste (sent.route, 0.7);
    const auto at70 = screen->settledKnob (hostLoop(), [&] (const Pixels& knob) { return countDifferences (knob, atDefault) > 100; },
                                           "turned away from the default Taste");
    ASSERT_EQ (at70.error, "");

    // Taste 70 keeps the display beside the knob shaking, which knobOnceRepainted needs.
    sendTaste (sent.route, nonFinite.value);
    const auto afterwards = screen->knobOnceRepainted (hostLoop());

    EXPECT_EQ (countDifferences (afterwards.pixels, at70.pixels), 0) << "pixels of the knob that no longer show Taste 70";
    EXPECT_EQ (afterwards.error, "");
}

INSTANTIATE_TEST_SUITE_P (Values, Vst3EditorTest,
                          ::testing::Combine (::testing::Values (NamedRoute<Route> { Route::controller, "Controller" },
                                                                 NamedRoute<Route> { Route::blockQueue, "BlockQueue" }),
                                              ::testing::ValuesIn (nonFiniteValues)),
                          [] (const auto& info) { return nonFiniteCaseName (info.param); });
} // namespace
