#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
struct StepCase
{
    const char* name;
    std::vector<std::uint8_t> bytes; // a terminated text, with bytes after the terminator
    std::ptrdiff_t stepBytes;        // how far one step from the start moves
};

// One step over a character moves past its lead byte and the continuation
// bytes (10xxxxxx) that follow, no further: a lead byte that promises more
// continuation bytes than the text holds must not carry the step over the
// terminator (which a reader then walks past, out of its buffer). The bytes
// after each terminator stand for whatever memory follows the text.
TEST(CharPointerUtf8, StepEndsWhereTheContinuationBytesEnd)
{
    const StepCase cases[] = {
        { "AsciiLetter", { 'A', 0, 'x', 'y', 'z', 0 }, 1 },
        { "TwoByteCharacter", { 0xC3, 0xA9, 0, 'x', 'y', 0 }, 2 },
        { "FourByteCharacter", { 0xF0, 0x9F, 0x8E, 0xB5, 0, 'x', 0 }, 4 },
        { "LoneFFBeforeTheTerminator", { 0xFF, 0, 'x', 'y', 'z', 0 }, 1 },
        { "FourByteLeadBeforeTheTerminator", { 0xF0, 0, 'x', 'y', 'z', 0 }, 1 },
        { "ThreeByteLeadWithOneContinuation", { 0xE2, 0x82, 0, 'x', 'y', 0 }, 2 },
        { "TwoByteLeadBeforeALetter", { 0xC3, 'A', 0, 'x', 0 }, 1 },
        { "ContinuationByteAlone", { 0x80, 0, 'x', 0 }, 1 },
    };

    for (const StepCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto* start = reinterpret_cast<const char*>(c.bytes.data());

        juce::CharPointer_UTF8 stepped(start);
        ++stepped;
        EXPECT_EQ(stepped.getAddress() - start, c.stepBytes);

        // Reading the character moves exactly as far as stepping over it.
        juce::CharPointer_UTF8 read(start);
        read.getAndAdvance();
        EXPECT_EQ(read.getAddress(), stepped.getAddress());
    }
}

TEST(CharPointerUtf8, WalkingAMalformedTextStopsAtItsTerminator)
{
    // "<P>" then FF, as in a state blob's text, then more bytes.
    const std::vector<std::uint8_t> bytes { '<', 'P', '>', 0xFF, 0, 'x', 'y', 'z', 0 };
    const auto* start = reinterpret_cast<const char*>(bytes.data());

    juce::CharPointer_UTF8 p(start);
    int steps = 0;
    while (! p.isEmpty() && steps < 100)
    {
        ++p;
        ++steps;
    }

    EXPECT_EQ(p.getAddress() - start, 4);
    EXPECT_EQ(steps, 4);
    EXPECT_EQ(juce::CharPointer_UTF8(start).length(), 4u);
}

// A continuation byte standing alone (A0 reads as a space) ends a token. The
// tokeniser used to step back over it to find the token's end, and the step
// back went on over the continuation bytes before it, to before the token:
// "ab" came out as "a", and the next token had a negative length (a memcpy of
// -1 bytes, reached through the XML reader's entity declarations).
TEST(CharPointerUtf8, TokensOfAMalformedTextFollowEachOther)
{
    juce::StringArray tokens;
    tokens.addTokens(juce::String::fromUTF8("ab\xa0" "cd"), " ", "");

    ASSERT_EQ(tokens.size(), 2);
    EXPECT_EQ(tokens[0], "ab");
    EXPECT_EQ(tokens[1], "cd");
}

} // namespace
