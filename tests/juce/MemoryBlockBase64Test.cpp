#include "PeakVirtualMemory.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

// JUCE's own base64 form, "<size in bytes>.<characters>", in which the
// standalone application keeps the effect's state ("filterState") in its
// settings file. The size comes from the file, so it can be anything.
namespace
{
constexpr std::int64_t megabyte = 1024 * 1024;

// The bytes of a block. (MemoryBlock's own comparison hands memcmp null
// pointers for empty blocks, which UndefinedBehaviorSanitizer reports.)
std::string bytesOf(const juce::MemoryBlock& block)
{
    return block.isEmpty() ? std::string() : std::string(static_cast<const char*>(block.getData()), block.getSize());
}

TEST(MemoryBlockBase64, EncodedBlocksDecodeToTheSameBytes)
{
    for (const std::string bytes : { std::string(), std::string("a"), std::string("VC2!\x60\0\0\0<?xml", 13),
                                     std::string(1000, '\xA5') })
    {
        SCOPED_TRACE(bytes.size());
        const juce::MemoryBlock original(bytes.data(), bytes.size());
        juce::MemoryBlock decoded;
        ASSERT_TRUE(decoded.fromBase64Encoding(original.toBase64Encoding()));
        EXPECT_EQ(bytesOf(decoded), bytes);
    }
}

// A size below zero became a request for 2^64 - 1 bytes and threw
// std::bad_alloc, which the standalone application does not catch while it
// starts; a size larger than the characters can carry asked for up to 2 GB
// of zeros. Neither is the form the encoder writes: both are refused, and
// the block is left as it was.
TEST(MemoryBlockBase64, RefusesSizesTheCharactersCannotCarry)
{
    const juce::MemoryBlock fresh("VC2!", 4);
    const std::string characters = fresh.toBase64Encoding().fromFirstOccurrenceOf(".", false, false).toStdString();

    const std::string refused[] = { "-1." + characters, "-4." + characters, "-2147483648." + characters,
                                    "5." + characters,  "2147483647." + characters, "9." };
    for (const std::string& text : refused)
    {
        SCOPED_TRACE(text);
        juce::MemoryBlock block("kept", 4);
        const std::int64_t peakBefore = peakVirtualMemoryBytes();

        EXPECT_FALSE(block.fromBase64Encoding(text));

        EXPECT_EQ(bytesOf(block), "kept");
        EXPECT_LT(peakVirtualMemoryBytes() - peakBefore, 64 * megabyte);
    }

    // The encoder's own size for these characters still decodes.
    juce::MemoryBlock block;
    EXPECT_TRUE(block.fromBase64Encoding("4." + characters));
    EXPECT_EQ(bytesOf(block), "VC2!");
}
} // namespace
