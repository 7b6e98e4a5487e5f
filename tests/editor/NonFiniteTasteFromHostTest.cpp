// A host's value that is not a number (NaN, an infinity) with the editor open: the parameter
// refuses it, and the knob and the saved state go on showing the "Taste" it holds.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "MessageDispatch.h"
#include "StateBlob.h"
#include "TasteParameter.h"
#include "TilvarOspenEditor.h"
#include "TilvarOspenProcessor.h"

namespace
{
    // How the value reaches the parameter.
    enum class Route
    {
        setValueNotifyingHost, // on the message thread, as a processor's own code or a wrapper there
        vst2SetParameter       // the VST 2.4 wrapper's setParameter, called on a host's audio thread
    };

    struct NonFiniteCase
    {
        Route route;
        float value;
        const char* name;
    };

    void PrintTo(const NonFiniteCase& c, std::ostream* os) { *os << c.name; }

    // What JUCE's VST 2.4 wrapper does for the host's setParameter (index, value): the parameter
    // at that index (its managed list), and setValueNotifyingHost unless the value is
    // approximately the one it holds.
    void vst2SetParameter(juce::AudioProcessor& processor, int index, float value)
    {
        auto* parameter = processor.getParameters()[index];
        if (parameter == nullptr || juce::approximatelyEqual(parameter->getValue(), value))
            return;
        parameter->setValueNotifyingHost(value);
    }

    class NonFiniteTasteFromHost : public testing::TestWithParam<NonFiniteCase>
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

        void send(const NonFiniteCase& c)
        {
            switch (c.route)
            {
                case Route::setValueNotifyingHost:
                    processor.parameterState.getParameter(TilvarOspenProcessor::tasteParameterId)->setValueNotifyingHost(c.value);
                    break;
                case Route::vst2SetParameter:
                    std::thread([&] { vst2SetParameter(processor, 0, c.value); }).join();
                    break;
            }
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

    send(GetParam());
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

INSTANTIATE_TEST_SUITE_P(
    Values, NonFiniteTasteFromHost,
    testing::Values(NonFiniteCase { Route::setValueNotifyingHost, std::numeric_limits<float>::quiet_NaN(), "NotifyingNaN" },
                     NonFiniteCase { Route::setValueNotifyingHost, -std::numeric_limits<float>::quiet_NaN(), "NotifyingMinusNaN" },
                     NonFiniteCase { Route::setValueNotifyingHost, std::numeric_limits<float>::infinity(), "NotifyingPlusInf" },
                     NonFiniteCase { Route::setValueNotifyingHost, -std::numeric_limits<float>::infinity(), "NotifyingMinusInf" },
                     NonFiniteCase { Route::vst2SetParameter, std::numeric_limits<float>::quiet_NaN(), "Vst2NaN" },
                     NonFiniteCase { Route::vst2SetParameter, -std::numeric_limits<float>::quiet_NaN(), "Vst2MinusNaN" },
                     NonFiniteCase { Route::vst2SetParameter, std::numeric_limits<float>::infinity(), "Vst2PlusInf" },
                     NonFiniteCase { Route::vst2SetParameter, -std::numeric_limits<float>::infinity(), "Vst2MinusInf" }),
    [] (const testing::TestParamInfo<NonFiniteCase>& testInfo) { return std::string(testInfo.param.name); });
