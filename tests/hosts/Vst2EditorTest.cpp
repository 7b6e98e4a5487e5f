// The built TilvarOspen.so with its editor open in a host's window on a private X server, driven
// as a Linux VST 2.4 host drives it: a host's "Taste" that is not a number (NaN, an infinity)
// must leave the knob on screen, the value the host reads back and the saved chunk as they were.
// The knob is observed as a user sees it, by the screen's pixels.

#include "EditorOnScreen.h"
#include "NonFiniteValues.h"
#include "Vst2Plugin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#ifndef TILVAR_VST2_MODULE
#error "TILVAR_VST2_MODULE must name the built VST 2.4 plug-in"
#endif

using namespace EditorOnScreen;

namespace
{
// A VST 2.4 host: knows its version and answers 0 to every other request (no audioMasterSizeWindow:
// its window already has the editor's size).
std::intptr_t vst24Host (Vst2Effect*, std::int32_t opcode, std::int32_t, std::intptr_t, void*, float)
{
    return opcode == Vst2HostOpcode::version ? 2400 : 0;
}

// Which of the host's threads calls setParameter.
enum class Route
{
    audioThread, // automation played back, on a thread of its own
    guiThread    // the thread that opened the editor and calls effEditIdle (automation while stopped)
};

//==============================================================================
// One instance of the effect with its editor open in the host window. JUCE's VST 2.4 wrapper on
// Linux stops its own message thread while the editor is open: the host's GUI thread, here the
// test's, becomes the message thread in effEditOpen and in every effEditIdle, and only while it
// calls effEditIdle are the editor's timers, X events and asynchronous updates dispatched.
class Vst2EditorTest : public ::testing::TestWithParam<NonFiniteCase<Route>>
{
protected:
    static void SetUpTestSuite()
    {
        // Before any plug-in is loaded: JUCE inside it connects to DISPLAY in VSTPluginMain.
        screen = std::make_unique<HostScreen>();
    }

    static void TearDownTestSuite()
    {
        screen.reset();
    }

    void SetUp() override
    {
        ASSERT_EQ (screen->error(), "");
        plugin = std::make_unique<Vst2Plugin> (TILVAR_VST2_MODULE, vst24Host);
        ASSERT_TRUE (plugin->error.empty()) << TILVAR_VST2_MODULE << ": " << plugin->error;
        ASSERT_NE (plugin->effect, nullptr) << "VSTPluginMain returned null";

        plugin->dispatch (Vst2Opcode::setSampleRate, 0, 0, nullptr, 44100.0f);
        plugin->dispatch (Vst2Opcode::setBlockSize, 0, 512);
        plugin->dispatch (Vst2Opcode::mainsChanged, 0, 1);
        ASSERT_NO_FATAL_FAILURE (openEditor());
    }

    void TearDown() override
    {
        if (plugin != nullptr && plugin->effect != nullptr)
        {
            if (editorOpen)
                plugin->dispatch (Vst2Opcode::editClose);
            plugin->dispatch (Vst2Opcode::mainsChanged, 0, 0);
        }

        plugin.reset();
    }

    void openEditor()
    {
        Vst2Rect* bounds = nullptr;
        plugin->dispatch (Vst2Opcode::editGetRect, 0, 0, &bounds);
        ASSERT_NE (bounds, nullptr);
        // At a scale of 1, so that the knob is where the editor puts it.
        ASSERT_EQ (bounds->right - bounds->left, EditorLayout::editorWidth);
        ASSERT_EQ (bounds->bottom - bounds->top, EditorLayout::editorHeight);

        const auto blank = knobOnScreen();
        ASSERT_EQ (plugin->dispatch (Vst2Opcode::editOpen, 0, 0, reinterpret_cast<void*> (screen->windowId())), 1);
        editorOpen = true;

        const auto drawn = screen->settledKnob (hostLoop(), [&] (const Pixels& knob) { return knob != blank; },
                                                "drawn over the blank window");
        ASSERT_EQ (drawn.error, "");
    }

    // The host's GUI thread for the given time, calling effEditIdle about 60 times a second.
    void pump (int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);

        while (std::chrono::steady_clock::now() < end)
        {
            plugin->dispatch (Vst2Opcode::editIdle);
            std::this_thread::sleep_for (std::chrono::milliseconds (16));
        }
    }

    void setTaste (Route route, float normalised)
    {
        auto* effect = plugin->effect;

        if (route == Route::audioThread)
            std::thread ([effect, normalised] { effect->setParameter (effect, 0, normalised); }).join();
        else
            effect->setParameter (effect, 0, normalised);
    }

    float taste() const { return plugin->effect->getParameter (plugin->effect, 0); }

    // The chunk a host saves with its project (the bank; the program chunk is the same blob), as
    // a string so that a failure shows its XML.
    std::string savedChunk()
    {
        const auto bytes = plugin->chunk();
        return { bytes.begin(), bytes.end() };
    }

    static Pixels knobOnScreen() { return screen->knobPixels(); }

    Pump hostLoop()
    {
        return [this] (int milliseconds) { pump (milliseconds); };
    }

    static std::unique_ptr<HostScreen> screen;

    std::unique_ptr<Vst2Plugin> plugin;
    bool editorOpen = false;
};

std::unique_ptr<HostScreen> Vst2EditorTest::screen;

TEST_P (Vst2EditorTest, KnobValueAndChunkKeepTasteAfterANonFiniteValue)
{
    const auto& [sent, nonFinite] = GetParam();
    const auto atDefault = knobOnScreen();

    // "Taste" 70, reached the ordinary way; the knob on screen follows it.
    setTaste (sent.route, 0.7f);
    const auto at70 = screen->settledKnob (hostLoop(), [&] (const Pixels& knob) { return countDifferences (knob, atDefault) > 100; },
                                           "turned away from the default Taste");
    ASSERT_EQ (at70.error, "");
    const float tasteBefore = taste();
    const auto chunkBefore = savedChunk();
    ASSERT_FALSE (chunkBefore.empty());

    // Taste 70 keeps the display beside the knob shaking, which knobOnceRepainted needs.
    setTaste (sent.route, static_cast<float> (nonFinite.value));
    const auto afterwards = screen->knobOnceRepainted (hostLoop());

    EXPECT_EQ (countDifferences (afterwards.pixels, at70.pixels), 0) << "pixels of the knob that no longer show Taste 70";
    EXPECT_EQ (afterwards.error, "");
    EXPECT_EQ (taste(), tasteBefore);
    EXPECT_EQ (savedChunk(), chunkBefore);
}

INSTANTIATE_TEST_SUITE_P (Values, Vst2EditorTest,
                          ::testing::Combine (::testing::Values (NamedRoute<Route> { Route::audioThread, "AudioThread" },
                                                                 NamedRoute<Route> { Route::guiThread, "GuiThread" }),
                                              ::testing::ValuesIn (nonFiniteValues)),
                          [] (const auto& info) { return nonFiniteCaseName (info.param); });
} // namespace
