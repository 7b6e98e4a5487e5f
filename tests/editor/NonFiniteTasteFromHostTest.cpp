// A host's value that is not a number (NaN, an infinity) with the editor open: the parameter
// refuses it, and the knob and the saved state go on showing the "Taste" it holds.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "MessageDispatch.h"
#include "NonFiniteValues.h"
#include "StateBlob.h"
#include "TasteParameter.h"
#include "TilvarOspenEditor.h"
#include "TilvarOspenProcessor.h"

namespace
{
    // How the value reaches the parameter: setValueNotifyingHost, where the plug-in wrappers hand
    // a host's value on. The wrappers themselves are covered by the host tests, the VST 2.4 one's
    // setParameter on a host's audio thread and on its GUI thread included.
    enum class Route
    {
        setValueNotifyingHost,                 // on the message thread: the knob hears of it at once
        setValueNotifyingHostFromAnotherThread // as on a host's audio thread: the knob hears of it by a message
    };

    class NonFiniteTasteFromHost : public testing::TestWithParam<NonFiniteCase<Route>>
    {
    protected:
        void SetUp() override
        {
            editor.reset(processor.createEditor());
            ASSERT_NE(editor, nullptr);
            editor->setVisible(true);
            knob = dynamic_cast<TilvarImageKnob*>(editor->getChildComponent(0));
            ASSERT_NE(knob, nullptr);
        }

        void TearDown() override { editor.reset(); }

        void send(Route route, float value)
        {
            auto* parameter = processor.parameterState.getParameter(TilvarOspenProcessor::tasteParameterId);

            if (route == Route::setValueNotifyingHostFromAnotherThread)
                std::thread([parameter, value] { parameter->setValueNotifyingHost(value); }).join();
            else
                parameter->setValueNotifyingHost(value);
        }

        TilvarOspenProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        TilvarImageKnob* knob = nullptr;
    };
}

TEST_P(NonFiniteTasteFromHost, KnobAndSavedStateKeepTheTasteTheParameterHolds)
{
    ASSERT_EQ(processor.getParameters()[0]->getName(64), juce::String(TilvarOspenProcessor::tasteParameterName));
    setTaste(processor, 62.3f);
    editor_test::dispatchMessagesFor(50);
    const float taste = rawTaste(processor);
    ASSERT_NEAR(knob->getValue(), taste, 1e-4);

    const auto& [sent, nonFinite] = GetParam();
    send(sent.route, static_cast<float>(nonFinite.value));
    editor_test::dispatchMessagesFor(100);

    EXPECT_EQ(rawTaste(processor), taste);
    EXPECT_TRUE(std::isfinite(knob->getValue())) << knob->getValue();
    EXPECT_NEAR(knob->getValue(), taste, 1e-4);

    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    const auto* bytes = static_cast<const uint8_t*>(saved.getData());
    const auto contents = StateBlob::read(std::vector<uint8_t>(bytes, bytes + saved.getSize()));
    ASSERT_TRUE(contents.valid) << contents.error;
    const double savedTaste = std::strtod(contents.tasteValue.c_str(), nullptr);
    EXPECT_TRUE(std::isfinite(savedTaste)) << contents.tasteValue;
    EXPECT_EQ(savedTaste, static_cast<double>(taste)) << contents.tasteValue;
}

INSTANTIATE_TEST_SUITE_P(Values, NonFiniteTasteFromHost,
                         testing::Combine(testing::Values(NamedRoute<Route> { Route::setValueNotifyingHost, "MessageThread" },
                                                          NamedRoute<Route> { Route::setValueNotifyingHostFromAnotherThread, "AnotherThread" }),
                                          testing::ValuesIn(nonFiniteValues)),
                         [] (const auto& testInfo) { return nonFiniteCaseName(testInfo.param); });
