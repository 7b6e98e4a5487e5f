#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// What the fuzzers know of JUCE's XML state blob without parsing it: the
// 8-byte header (the magic "VC2!" and the 32-bit little-endian count of XML
// bytes) and the zero byte after the text. These tests come before any XML is
// read, so a blob that fails them can only be rejected.
namespace StateBlobFacts
{
constexpr std::uint8_t magic[4] { 0x56, 0x43, 0x32, 0x21 }; // "VC2!"
constexpr std::size_t headerSize = 8;

inline std::int32_t textLengthField (const std::uint8_t* blob)
{
    std::uint32_t length = 0;
    for (int i = 3; i >= 0; --i)
        length = (length << 8) | blob[i + 4];
    return static_cast<std::int32_t> (length);
}

// True when the header alone rules the blob out: 8 bytes or fewer, another
// magic, or a text length that is 0 or negative as a signed number.
inline bool headerRejects (const std::uint8_t* data, std::size_t size)
{
    return size <= headerSize
        || std::memcmp (data, magic, sizeof (magic)) != 0
        || textLengthField (data) <= 0;
}

// True when the magic occurs nowhere in the data: no part of it can be a blob.
inline bool lacksMagic (const std::uint8_t* data, std::size_t size)
{
    const auto* end = data + size;
    return std::search (data, end, std::begin (magic), std::end (magic)) == end;
}

// The blob at the start of a saved state (the whole VST 2.4 chunk, the first
// part of a VST3 component state): its header, its text and the zero byte.
// A save always writes a valid header.
inline std::vector<std::uint8_t> leadingBlob (const std::vector<std::uint8_t>& savedState)
{
    if (savedState.size() <= headerSize)
        return savedState;

    const auto blobSize = headerSize + static_cast<std::uint32_t> (textLengthField (savedState.data())) + 1;
    return { savedState.begin(), savedState.begin() + static_cast<std::ptrdiff_t> (std::min<std::size_t> (blobSize, savedState.size())) };
}
} // namespace StateBlobFacts
