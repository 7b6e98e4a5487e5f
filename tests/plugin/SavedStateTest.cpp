#include "ForEachCommittedInput.h"
#include "FreshStateBlob.h"
#include "ParameterWriteRace.h"
#include "SameBits.h"
#include "StateBlob.h"
#include "StatesWithoutUsableTaste.h"
#include "TasteParameter.h"
#include "RegressionInput.h"
#include "TilvarOspenProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

const std::string declaration = StateBlob::xmlDeclaration;

const Bytes freshBlob(FreshStateBlob::bytes.begin(), FreshStateBlob::bytes.end());

void putUint32(Bytes& bytes, size_t offset, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        bytes[offset + i] = uint8_t(value >> (8 * i));
}

// A blob around any text: magic, length field (the text's size unless given), text, terminator.
Bytes makeBlob(const std::string& text)
{
    return StateBlob::around(text);
}

Bytes withLengthField(Bytes bytes, uint32_t length)
{
    putUint32(bytes, 4, length);
    return bytes;
}

// "Taste" as a blob's "value" text would set it: <declaration> <Parameters><PARAM .../></Parameters>.
std::string stateText(const std::string& value)
{
    return StateBlob::textForTaste(value);
}

Bytes save(TilvarOspenProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    const auto* data = static_cast<const uint8_t*>(block.getData());
    return Bytes(data, data + block.getSize());
}

// The XML text of a blob that the processor wrote, checked for the frame around it.
std::string textOf(const Bytes& blob)
{
    EXPECT_GE(blob.size(), 9u);
    if (blob.size() < 9)
        return {};
    const uint32_t length = uint32_t(blob[4]) | uint32_t(blob[5]) << 8 | uint32_t(blob[6]) << 16 | uint32_t(blob[7]) << 24;
    EXPECT_EQ(length, blob.size() - 9);
    EXPECT_EQ(blob.back(), 0);
    return std::string(blob.begin() + 8, blob.end() - 1);
}

void restore(TilvarOspenProcessor& processor, const Bytes& blob)
{
    processor.setStateInformation(blob.data(), int(blob.size()));
}

// "Taste" where the parameter's own rounding puts a value, e.g. 45.4 -> the float nearest 45.4.
float legalTaste(const TilvarOspenProcessor& processor, float raw)
{
    return processor.parameterState.getParameterRange("Taste").snapToLegalValue(raw);
}
} // namespace

// ---- saving -------------------------------------------------------------------------------------

TEST(SavedState, FreshEffectSavesTheKnown105Bytes)
{
    TilvarOspenProcessor processor;
    EXPECT_EQ(save(processor), freshBlob);
}

TEST(SavedState, SavingReplacesWhateverTheBlockHeld)
{
    TilvarOspenProcessor processor;
    juce::MemoryBlock block(4096);
    block.fillWith(0xEE);

    processor.getStateInformation(block);

    ASSERT_EQ(block.getSize(), freshBlob.size());
    EXPECT_EQ(std::memcmp(block.getData(), freshBlob.data(), freshBlob.size()), 0);
}

struct PrintedValueCase
{
    const char* name;
    float taste;
    const char* printed;
};

std::ostream& operator<<(std::ostream& os, const PrintedValueCase& c)
{
    return os << c.name;
}

class SavedStatePrintedValue : public testing::TestWithParam<PrintedValueCase>
{
};

// Each save follows its change at once: no message loop runs in between, so
// parameterState's timer has not copied the value into the tree, and the save
// must hold it all the same.
TEST_P(SavedStatePrintedValue, WritesTheValueAsJuceWritesADouble)
{
    const PrintedValueCase& c = GetParam();
    TilvarOspenProcessor processor;
    setTaste(processor, 77.0f); // away from every case, so that each one is a change
    setTaste(processor, c.taste);

    EXPECT_EQ(textOf(save(processor)), stateText(c.printed));
}

INSTANTIATE_TEST_SUITE_P(
    Values, SavedStatePrintedValue,
    testing::Values(PrintedValueCase{ "FortyFivePointFive", 45.5f, "45.5" },
                    PrintedValueCase{ "FivePointFive", 5.5f, "5.5" },
                    PrintedValueCase{ "FortyFivePointThree", 45.3f, "45.29999923706055" },
                    PrintedValueCase{ "TwelvePointSeven", 12.7f, "12.69999980926514" },
                    PrintedValueCase{ "NinetyNinePointNine", 99.9f, "99.90000152587891" },
                    PrintedValueCase{ "ZeroPointOne", 0.1f, "0.1000000014901161" },
                    PrintedValueCase{ "Zero", 0.0f, "0.0" },
                    PrintedValueCase{ "Hundred", 100.0f, "100.0" },
                    PrintedValueCase{ "FortyFive", 45.0f, "45.0" }),
    [](const testing::TestParamInfo<PrintedValueCase>& testInfo) { return std::string(testInfo.param.name); });

// ---- save, restore, save ------------------------------------------------------------------------

TEST(SavedState, EveryLegalValueSurvivesARoundTrip)
{
    TilvarOspenProcessor source;
    TilvarOspenProcessor target;

    for (int tenths = 0; tenths <= 1000; ++tenths)
    {
        setTaste(source, float(tenths) / 10.0f);
        const float saved = rawTaste(source);
        ASSERT_EQ(saved, legalTaste(source, float(tenths) / 10.0f)) << tenths << " tenths";

        const Bytes first = save(source);
        restore(target, first);
        ASSERT_TRUE(sameBits(rawTaste(target), saved)) << tenths << " tenths: restored " << rawTaste(target);
        ASSERT_EQ(save(target), first) << tenths << " tenths";
    }
}

// ---- blobs that are ignored ---------------------------------------------------------------------

struct RejectedCase
{
    const char* name;
    Bytes bytes;
    int size;             // handed to setStateInformation
    bool nullData = false;
};

std::ostream& operator<<(std::ostream& os, const RejectedCase& c)
{
    return os << c.name;
}

class SavedStateRejected : public testing::TestWithParam<RejectedCase>
{
};

TEST_P(SavedStateRejected, ChangesNothing)
{
    const RejectedCase& c = GetParam();
    TilvarOspenProcessor processor;
    setTaste(processor, 12.3f);
    const float before = rawTaste(processor);
    const Bytes blobBefore = save(processor);

    processor.setStateInformation(c.nullData ? nullptr : c.bytes.data(), c.size);

    EXPECT_TRUE(sameBits(rawTaste(processor), before));
    EXPECT_EQ(save(processor), blobBefore);
    EXPECT_EQ(processor.parameterState.state.getType().toString(), juce::String("Parameters"));
}

namespace
{
RejectedCase rejected(const char* name, const Bytes& bytes)
{
    return RejectedCase{ name, bytes, int(bytes.size()) };
}

Bytes validEighty()
{
    return makeBlob(stateText("80.0"));
}

Bytes withFirstBytes(Bytes bytes, std::initializer_list<uint8_t> first)
{
    size_t i = 0;
    for (uint8_t b : first)
        bytes[i++] = b;
    return bytes;
}
} // namespace

INSTANTIATE_TEST_SUITE_P(
    Blobs, SavedStateRejected,
    testing::Values(
        RejectedCase{ "SizeEight", validEighty(), 8 },
        RejectedCase{ "SizeOne", validEighty(), 1 },
        RejectedCase{ "SizeZero", validEighty(), 0 },
        RejectedCase{ "NegativeSize", validEighty(), -5 },
        RejectedCase{ "NullWithSizeZero", {}, 0, true },
        rejected("WrongMagic", withFirstBytes(validEighty(), { 0x57 })),
        rejected("BigEndianMagic", withFirstBytes(validEighty(), { 0x21, 0x32, 0x43, 0x56 })),
        rejected("LengthZero", withLengthField(validEighty(), 0)),
        rejected("LengthTopBitSet", withLengthField(validEighty(), 0x80000000u)),
        rejected("LengthAllOnes", withLengthField(validEighty(), 0xFFFFFFFFu)),
        rejected("LengthCutsTheXml", withLengthField(validEighty(), uint32_t(stateText("80.0").size() - 20))),
        rejected("UnclosedElement", makeBlob(declaration + R"( <Parameters><PARAM id="Taste" value="80.0"/>)")),
        rejected("NotXml", makeBlob("Taste=80")),
        rejected("OnlyTerminator", withLengthField(makeBlob(""), 1)),
        rejected("RootParam", makeBlob(R"(<PARAM id="Taste" value="80.0"/>)")),
        rejected("RootState", makeBlob(R"(<State><PARAM id="Taste" value="80.0"/></State>)")),
        rejected("RootWithSuffix", makeBlob(R"(<ParametersX><PARAM id="Taste" value="80.0"/></ParametersX>)"))),
    [](const testing::TestParamInfo<RejectedCase>& testInfo) { return std::string(testInfo.param.name); });

// Hostile blobs found by fuzzing, each kept byte for byte in the regression
// corpus. They used to overflow the stack while parsing (even under a root the
// effect refuses), read past the text's buffer (malformed UTF-8 at its end) or,
// with a repeated attribute, restore one value while the next save wrote the
// other (also when the repeat stood behind a value without quotes, which
// ended the attribute list unchecked). Each is now a text JUCE's reader
// rejects, so nothing changes.
INSTANTIATE_TEST_SUITE_P(
    Hostile, SavedStateRejected,
    testing::Values(rejected("NestedFortyThousandUnderAWrongRoot", regressionInput("processor-nested-40000-wrong-root.bin")),
                    rejected("NestedTwentyThousand", regressionInput("processor-nested-20000.bin")),
                    rejected("ShortTagThenByteFF", regressionInput("processor-utf8-overread.bin")),
                    rejected("RootThenByteFF", regressionInput("processor-parameters-then-ff.bin")),
                    rejected("RepeatedValueAttribute", regressionInput("processor-duplicate-value.bin")),
                    rejected("RepeatedValueBehindAnUnquotedValue",
                             regressionInput("processor-duplicate-value-behind-unquoted-value.bin")),
                    rejected("RepeatedIdBehindAnUnquotedValue",
                             regressionInput("processor-duplicate-id-behind-unquoted-value.bin"))),
    [](const testing::TestParamInfo<RejectedCase>& testInfo) { return std::string(testInfo.param.name); });

// ---- blobs that are accepted --------------------------------------------------------------------

struct AcceptedCase
{
    const char* name;
    Bytes blob;
    float taste;          // before rounding to the parameter's steps
    std::string resaved;  // XML text of the next save
};

std::ostream& operator<<(std::ostream& os, const AcceptedCase& c)
{
    return os << c.name;
}

class SavedStateAccepted : public testing::TestWithParam<AcceptedCase>
{
};

TEST_P(SavedStateAccepted, SetsTasteAndKeepsTheTree)
{
    const AcceptedCase& c = GetParam();
    TilvarOspenProcessor processor;
    setTaste(processor, 12.3f);

    restore(processor, c.blob);

    EXPECT_TRUE(sameBits(rawTaste(processor), legalTaste(processor, c.taste))) << "Taste " << rawTaste(processor);
    EXPECT_EQ(textOf(save(processor)), c.resaved);
}

namespace
{
const std::string extras =
    R"(<Parameters a="1" b="two"><Other k="v"/><PARAM note="n" id="Taste" value="80.0" z="2"/><More><Deep/></More></Parameters>)";
}

INSTANTIATE_TEST_SUITE_P(
    Blobs, SavedStateAccepted,
    testing::Values(
        AcceptedCase{ "Plain", makeBlob(stateText("80.0")), 80.0f, stateText("80.0") },
        AcceptedCase{ "NoDeclaration", makeBlob(R"(<Parameters><PARAM id="Taste" value="80.0"/></Parameters>)"),
                      80.0f, stateText("80.0") },
        AcceptedCase{ "LowerCaseRoot", makeBlob(R"(<parameters><PARAM id="Taste" value="80.0"/></parameters>)"),
                      80.0f, declaration + R"( <parameters><PARAM id="Taste" value="80.0"/></parameters>)" },
        AcceptedCase{ "UpperCaseRoot", makeBlob(R"(<PARAMETERS><PARAM id="Taste" value="80.0"/></PARAMETERS>)"),
                      80.0f, declaration + R"( <PARAMETERS><PARAM id="Taste" value="80.0"/></PARAMETERS>)" },
        AcceptedCase{ "AboveRange", makeBlob(stateText("150")), 100.0f, stateText("100.0") },
        AcceptedCase{ "BelowRange", makeBlob(stateText("-3")), 0.0f, stateText("0.0") },
        AcceptedCase{ "BetweenSteps", makeBlob(stateText("45.37")), 45.4f, stateText("45.40000152587891") },
        AcceptedCase{ "NoTasteChild", makeBlob("<Parameters/>"), 45.0f, stateText("45.0") },
        AcceptedCase{ "TasteChildWithoutValue", makeBlob(R"(<Parameters><PARAM id="Taste"/></Parameters>)"),
                      45.0f, stateText("45.0") },
        AcceptedCase{ "ExtraAttributesAndChildren", makeBlob(extras), 80.0f, declaration + " " + extras },
        AcceptedCase{ "LaterTasteChildWins",
                      makeBlob(R"(<Parameters><PARAM id="Taste" value="20.0"/><PARAM id="Taste" value="70.0"/></Parameters>)"),
                      70.0f,
                      declaration + R"( <Parameters><PARAM id="Taste" value="20.0"/><PARAM id="Taste" value="70.0"/></Parameters>)" },
        // The text from offset 8 to the end of the data is read; the terminator ends it.
        AcceptedCase{ "LengthLargerThanData", withLengthField(makeBlob(stateText("80.0")), 5000), 80.0f, stateText("80.0") },
        // A shorter length cuts the text; here the cut falls just after the root element.
        AcceptedCase{ "LengthEndsAtRoot",
                      withLengthField(makeBlob(stateText("80.0") + "<broken"), uint32_t(stateText("80.0").size())),
                      80.0f, stateText("80.0") },
        // A processing instruction and text inside the root used to make JUCE's reader loop for
        // ever. Both are legal XML; a value tree holds no text, so the next save drops both.
        AcceptedCase{ "ProcessingInstructionThenText", regressionInput("processor-pi-then-text.bin"), 60.0f,
                      stateText("60.0") }),
    [](const testing::TestParamInfo<AcceptedCase>& testInfo) { return std::string(testInfo.param.name); });

TEST(SavedState, RootCaseOfAnAcceptedBlobIsKeptAndStillComparedWithoutCase)
{
    TilvarOspenProcessor processor;
    restore(processor, makeBlob(R"(<parameters><PARAM id="Taste" value="80.0"/></parameters>)"));
    EXPECT_EQ(processor.parameterState.state.getType().toString(), juce::String("parameters"));

    setTaste(processor, 30.0f);
    EXPECT_EQ(textOf(save(processor)), declaration + R"( <parameters><PARAM id="Taste" value="30.0"/></parameters>)");

    restore(processor, makeBlob(stateText("60.0")));
    EXPECT_EQ(rawTaste(processor), 60.0f);
    EXPECT_EQ(processor.parameterState.state.getType().toString(), juce::String("Parameters"));
}

TEST(SavedState, LaterChangesRewriteOnlyTheAttachedValue)
{
    TilvarOspenProcessor processor;
    restore(processor, makeBlob(extras));
    setTaste(processor, 30.0f);
    EXPECT_EQ(textOf(save(processor)),
              declaration + R"( <Parameters a="1" b="two"><Other k="v"/><PARAM note="n" id="Taste" value="30.0" z="2"/><More><Deep/></More></Parameters>)");

    restore(processor,
            makeBlob(R"(<Parameters><PARAM id="Taste" value="20.0"/><PARAM id="Taste" value="70.0"/></Parameters>)"));
    setTaste(processor, 55.5f);
    EXPECT_EQ(textOf(save(processor)),
              declaration + R"( <Parameters><PARAM id="Taste" value="20.0"/><PARAM id="Taste" value="55.5"/></Parameters>)");
}

// ---- states without a usable "Taste" value ------------------------------------------------------

class SavedStateWithoutUsableTaste : public testing::TestWithParam<StateWithoutUsableTaste>
{
};

TEST_P(SavedStateWithoutUsableTaste, NextSaveHoldsTheValueInUse)
{
    const StateWithoutUsableTaste& state = GetParam();

    for (const float before : { 45.0f, 12.3f })
    {
        SCOPED_TRACE(before);
        TilvarOspenProcessor processor;
        setTaste(processor, before);
        save(processor); // the tree has received the current value

        restore(processor, makeBlob(state.xml));
        EXPECT_EQ(rawTaste(processor), 45.0f);
        const Bytes saved = save(processor);
        EXPECT_EQ(textOf(saved), declaration + " " + state.resaved);

        TilvarOspenProcessor elsewhere;
        setTaste(elsewhere, 80.0f);
        restore(elsewhere, saved);
        EXPECT_EQ(rawTaste(elsewhere), 45.0f);
        EXPECT_EQ(save(elsewhere), saved);
    }
}


// parameterState copies "Taste" into its tree on the message thread (its
// timer, a save) while a host may set "Taste" from another thread. A value the
// host sets while the copy is written must stay: the value written is stale by
// then, and must not come back to the parameter, which would play, show, save
// and tell the host the stale value.
TEST_P(SavedStateWithoutUsableTaste, AHostChangeWhileTheTreeIsWrittenStays)
{
    TilvarOspenProcessor processor;
    save(processor);
    restore(processor, makeBlob(GetParam().xml));
    setTaste(processor, 20.0f); // not in the tree yet

    auto& taste = *processor.parameterState.getParameter(TilvarOspenProcessor::tasteParameterId);
    const float eighty = taste.convertTo0to1(80.0f);
    HostNotifications host(processor);
    HostSetsDuringTheWrite change(
        taste, processor.parameterState.state.getChildWithProperty("id", TilvarOspenProcessor::tasteParameterId), eighty);
    processor.parameterState.copyState(); // writes 20, and the host sets 80 meanwhile
    ASSERT_TRUE(change.fired) << "the tree was not written";

    EXPECT_EQ(rawTaste(processor), 80.0f);
    EXPECT_EQ(host.values, std::vector<float>{ eighty }) << "the host was told a stale value";
    std::string resaved = declaration + " " + GetParam().resaved;
    const std::string defaultValue = R"(value="45.0")";
    resaved.replace(resaved.find(defaultValue), defaultValue.size(), R"(value="80.0")");
    EXPECT_EQ(textOf(save(processor)), resaved);
}

INSTANTIATE_TEST_SUITE_P(States, SavedStateWithoutUsableTaste, testing::ValuesIn(statesWithoutUsableTaste),
                         [](const testing::TestParamInfo<StateWithoutUsableTaste>& testInfo) { return std::string(testInfo.param.name); });

// ---- values that are not finite numbers ---------------------------------------------------------

class SavedStateNonFiniteValue : public testing::TestWithParam<const char*>
{
};

// A "value" that reads as NaN or an infinity counts as no value: "Taste" goes to
// its default and the saved state never carries the text on. It used to make
// "Taste" NaN, every output sample NaN, and the next save write "nan".
TEST_P(SavedStateNonFiniteValue, CountsAsNoValue)
{
    const Bytes blob = regressionInput(GetParam());
    ASSERT_FALSE(blob.empty());

    TilvarOspenProcessor changed;
    setTaste(changed, 12.3f);
    restore(changed, blob);
    EXPECT_EQ(rawTaste(changed), 45.0f);
    EXPECT_EQ(textOf(save(changed)), stateText("45.0"));

    changed.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 4; ++block)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 512; ++i)
                buffer.setSample(channel, i, float((block * 512 + i) % 50) / 50.0f - 0.5f);
        changed.processBlock(buffer, midi);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE(std::isfinite(buffer.getSample(channel, i))) << "block " << block << ", sample " << i;
    }

    // Already at the default, "Taste" does not change; the save holds it all the same.
    TilvarOspenProcessor unchanged;
    save(unchanged);
    restore(unchanged, blob);
    EXPECT_EQ(rawTaste(unchanged), 45.0f);
    EXPECT_EQ(textOf(save(unchanged)), stateText("45.0"));
}

INSTANTIATE_TEST_SUITE_P(Values, SavedStateNonFiniteValue,
                         testing::Values("processor-value-nan.bin", "processor-value-minus-nan.bin",
                                         "processor-value-inf.bin", "processor-value-nan-payload.bin"),
                         [](const testing::TestParamInfo<const char*>& testInfo)
                         {
                             std::string name;
                             for (const char* c = testInfo.param + std::strlen("processor-value-"); *c != '.'; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

// ---- restores from two threads --------------------------------------------------------------------

// Two restores at once (a host restoring on its own thread while another
// restore runs) must not race: the root tag is compared without reading the
// tree that the other restore may be replacing. ThreadSanitizer saw the race;
// here the two threads simply have to end with one of the two states whole.
TEST(SavedState, ConcurrentRestoresEachCompareTheirRootAlone)
{
    TilvarOspenProcessor processor;
    const Bytes lower = makeBlob(R"(<parameters><PARAM id="Taste" value="20.0"/></parameters>)");
    const Bytes upper = makeBlob(R"(<PARAMETERS><PARAM id="Taste" value="70.0"/></PARAMETERS>)");
    constexpr int restoresPerThread = 2000;

    std::thread other([&] {
        for (int i = 0; i < restoresPerThread; ++i)
            restore(processor, i % 2 == 0 ? lower : upper);
    });
    for (int i = 0; i < restoresPerThread; ++i)
        restore(processor, i % 2 == 0 ? upper : lower);
    other.join();

    const std::string text = textOf(save(processor));
    const bool endedLower = text == declaration + R"( <parameters><PARAM id="Taste" value="20.0"/></parameters>)";
    const bool endedUpper = text == declaration + R"( <PARAMETERS><PARAM id="Taste" value="70.0"/></PARAMETERS>)";
    EXPECT_TRUE(endedLower || endedUpper) << text;
    EXPECT_EQ(rawTaste(processor), endedLower ? 20.0f : 70.0f);
}

// ---- every committed fuzz input -----------------------------------------------------------------

// Whatever a state holds, what the effect saves after restoring it must read
// back as it is: a fresh instance restoring that save has the same "Taste" and
// saves the same bytes. (A refused state leaves the earlier save, which reads
// back too.) A state with a repeated attribute behind an unquoted value was
// restored at 80 and saved with the other value or id.
TEST(SavedStateCorpusInput, NextSaveAfterEachCommittedInputReadsBackInAFreshInstance)
{
    forEachCommittedInput([](const Bytes& input) {
        TilvarOspenProcessor processor;
        setTaste(processor, 12.3f);
        restore(processor, input);
        const Bytes saved = save(processor);

        TilvarOspenProcessor fresh;
        restore(fresh, saved);
        EXPECT_TRUE(sameBits(rawTaste(fresh), rawTaste(processor))) << "restored " << rawTaste(processor)
                                                                     << ", read back " << rawTaste(fresh);
        EXPECT_EQ(save(fresh), saved);
    });
}
