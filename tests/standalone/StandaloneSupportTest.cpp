// The test's own readers and writers of JUCE's formats must agree with JUCE,
// or the end-to-end test would check the wrong thing. These pin them to
// values worked out by hand from JUCE's encoding rules and to the 105-byte
// state blob a fresh effect saves.

#include "FreshStateBlob.h"
#include "JuceBase64.h"
#include "SettingsFile.h"
#include "StateBlob.h"

#include <gtest/gtest.h>

namespace
{
struct Base64Case
{
    std::vector<uint8_t> bytes;
    std::string text;
};

void PrintTo(const Base64Case& c, std::ostream* out)
{
    *out << '"' << c.text << '"';
}

class JuceBase64Vectors : public ::testing::TestWithParam<Base64Case>
{
};

// Worked out by hand: 6-bit groups from the little-endian bit stream, JUCE's
// alphabet ".A-Za-z0-9+", the last group padded with zero bits.
INSTANTIATE_TEST_SUITE_P(HandWorked, JuceBase64Vectors,
                         ::testing::Values(Base64Case { {}, "0." },
                                           Base64Case { { 0x00 }, "1..." },
                                           Base64Case { { 0xff }, "1.+C" },
                                           Base64Case { { 0x01, 0x02, 0x03 }, "3.AHv." }));

TEST_P(JuceBase64Vectors, EncodesAndDecodes)
{
    EXPECT_EQ(JuceBase64::encode(GetParam().bytes), GetParam().text);
    const auto decoded = JuceBase64::decode(GetParam().text);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, GetParam().bytes);
}

TEST(JuceBase64, DecodesLikeJuceReader)
{
    // Characters outside '+'..'z' (a line break, a space) are skipped.
    EXPECT_EQ(JuceBase64::decode("3.AH\nv ."), (std::vector<uint8_t> { 0x01, 0x02, 0x03 }));
    // The size before the '.' rules: bits of a final short group are
    // zeros, surplus characters are dropped.
    EXPECT_EQ(JuceBase64::decode("1.+C+C"), (std::vector<uint8_t> { 0xff }));
    EXPECT_EQ(JuceBase64::decode("3.AHv."), (std::vector<uint8_t> { 0x01, 0x02, 0x03 }));
    // A size the characters cannot carry is refused, as JUCE's patched
    // reader refuses it (two characters carry one byte and four bits).
    EXPECT_FALSE(JuceBase64::decode("2.+C").has_value());
    EXPECT_FALSE(JuceBase64::decode("-1.+C").has_value());
    EXPECT_FALSE(JuceBase64::decode("+C").has_value());
    EXPECT_FALSE(JuceBase64::decode(".+C").has_value());
}

const std::vector<uint8_t> freshBlob(FreshStateBlob::bytes.begin(), FreshStateBlob::bytes.end());

TEST(StateBlob, BuildsTheFreshEffectsBlob)
{
    EXPECT_EQ(StateBlob::forTaste("45.0"), freshBlob);
}

TEST(StateBlob, ReadsTheStoredTaste)
{
    const auto contents = StateBlob::read(StateBlob::forTaste("45.29999923706055"));
    ASSERT_TRUE(contents.valid) << contents.error;
    EXPECT_EQ(contents.tasteValue, "45.29999923706055");
}

TEST(StateBlob, RejectsBrokenFraming)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> blob;
    };
    auto withByte = [](size_t at, uint8_t value) {
        auto blob = freshBlob;
        blob[at] = value;
        return blob;
    };
    auto truncated = freshBlob;
    truncated.pop_back();
    const Case cases[] = {
        { "empty", {} },
        { "magic big-endian", [] { auto b = freshBlob; std::swap(b[0], b[3]); std::swap(b[1], b[2]); return b; }() },
        { "length one short", withByte(4, 0x5f) },
        { "no terminator", truncated },
        { "terminator not zero", withByte(104, 0x20) },
        { "root not spelled Parameters", [] { auto b = freshBlob; b[49] = 'A'; return b; }() },
    };
    for (const auto& c : cases)
        EXPECT_FALSE(StateBlob::read(c.blob).valid) << c.what;
}

TEST(SettingsFile, ReadsAttributeAndElementValues)
{
    // The layout JUCE's XML writer gives a settings file: indented, long
    // attribute lists wrapped onto further lines.
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
        "  <VALUE name=\"audioSetup\">\n"
        "    <DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\"\n"
        "                 audioInputDeviceName=\"system\"/>\n"
        "  </VALUE>\n"
        "  <VALUE name=\"filterState\" val=\"1.+C\"/>\n"
        "  <VALUE name=\"lastStateFile\" val=\"/tmp/a &amp; b\"/>\n"
        "  <VALUE name=\"shouldMuteInput\" val=\"0\"/>\n"
        "</PROPERTIES>\n";
    const auto values = SettingsFile::parse(text);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values.at("filterState"), "1.+C");
    EXPECT_EQ(values.at("lastStateFile"), "/tmp/a & b");
    EXPECT_EQ(values.at("shouldMuteInput"), "0");
    EXPECT_EQ(values.at("audioSetup").rfind("<DEVICESETUP deviceType=\"JACK\"", 0), 0u);
    EXPECT_TRUE(SettingsFile::parse("<OTHER/>").empty());
}

TEST(SettingsFile, UserSetupReadsBack)
{
    const auto values = SettingsFile::parse(SettingsFile::userSetup(std::string("1.+C")));
    EXPECT_EQ(values.at("filterState"), "1.+C");
    EXPECT_EQ(values.at("shouldMuteInput"), "0");
    EXPECT_NE(values.at("audioSetup").find("deviceType=\"JACK\""), std::string::npos);
    EXPECT_EQ(SettingsFile::parse(SettingsFile::userSetup(std::nullopt)).count("filterState"), 0u);
}
} // namespace
