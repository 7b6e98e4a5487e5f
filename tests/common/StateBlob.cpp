/*
 * Builds and checks the test copy of JUCE's XML state blob: an 8-byte header (magic, then the text
 * length, both little-endian), the XML text and a zero byte. forTaste, textForTaste and around
 * write a blob, and read takes one apart again, checking the framing before the XML.
 * headerRejects, lacksMagic and leadingBlob look only at raw bytes and never parse XML.
 */
#include "StateBlob.h"

#include <algorithm>
#include <array>
#include <regex>

namespace
{
// Least significant byte first: the bytes 56 43 32 21 give 0x21324356. The caller must supply four
// readable bytes.
uint32_t littleEndianAt(const uint8_t* bytes)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    return value;
}

// The length field as JUCE reads it: a signed 32-bit number.
int32_t textLengthField(const uint8_t* blob)
{
    // With the top bit set the field reads as negative, so 0xFFFFFFFF gives -1.
    return static_cast<int32_t>(littleEndianAt(blob + 4));
}
} // namespace

std::vector<uint8_t> StateBlob::forTaste(const std::string& valueText)
{
    return around(textForTaste(valueText));
}

std::string StateBlob::textForTaste(const std::string& valueText)
{
    return std::string(xmlDeclaration) + " <Parameters><PARAM id=\"Taste\" value=\"" + valueText + "\"/></Parameters>";
}

std::vector<uint8_t> StateBlob::around(const std::string& xmlText)
{
    const auto length = static_cast<uint32_t>(xmlText.size());

    std::vector<uint8_t> blob;
    // Shifts of 0, 8, 16 and 24 write the low byte first, matching littleEndianAt.
    for (int shift = 0; shift < 32; shift += 8)
        blob.push_back(static_cast<uint8_t>(magic >> shift));
    for (int shift = 0; shift < 32; shift += 8)
        blob.push_back(static_cast<uint8_t>(length >> shift));
    blob.insert(blob.end(), xmlText.begin(), xmlText.end());
    blob.push_back(0);
    return blob;
}

StateBlob::Contents StateBlob::read(const std::vector<uint8_t>& blob)
{
    Contents contents;
    auto fail = [&contents](const std::string& why) {
        contents.error = why;
        return contents;
    };

    // A blob needs the header, the terminator and at least one text byte, so 9 bytes, which would
    // hold empty XML, are too short.
    if (blob.size() <= headerBytes + 1)
        return fail("blob of " + std::to_string(blob.size()) + " bytes is too short");

    if (littleEndianAt(blob.data()) != magic)
        return fail("wrong magic");
    const uint32_t length = littleEndianAt(blob.data() + 4);
    // The length must cover exactly the bytes between header and terminator: a 20-byte blob needs
    // 11.
    if (length != blob.size() - headerBytes - 1)
        return fail("length field " + std::to_string(length) + " does not match a blob of "
                    + std::to_string(blob.size()) + " bytes");
    if (blob.back() != 0)
        return fail("no terminating zero byte");

    contents.xml.assign(blob.begin() + headerBytes, blob.end() - 1);
    if (contents.xml.find('\0') != std::string::npos || contents.xml.find('\n') != std::string::npos)
        return fail("XML text holds a zero byte or a line break");

    static const std::regex shape(
        "<\\?xml version=\"1\\.0\" encoding=\"UTF-8\"\\?> <Parameters>"
        "<PARAM id=\"Taste\" value=\"([0-9.]+)\"/></Parameters>");
    std::smatch match;
    if (! std::regex_match(contents.xml, match, shape))
        return fail("XML is not one \"Parameters\" element holding the \"Taste\" PARAM");

    // The group matches only digits and dots, so stored text such as "nan" or "-inf" is rejected
    // before this point.
    contents.tasteValue = match[1];
    contents.valid = true;
    return contents;
}

bool StateBlob::headerRejects(const uint8_t* data, size_t size)
{
    // The size test runs first, so the magic and length are read only when more than 8 bytes
    // exist.
    return size <= headerBytes || littleEndianAt(data) != magic || textLengthField(data) <= 0;
}

bool StateBlob::lacksMagic(const uint8_t* data, size_t size)
{
    const std::array<uint8_t, 4> magicBytes { static_cast<uint8_t>(magic), static_cast<uint8_t>(magic >> 8),
                                              static_cast<uint8_t>(magic >> 16), static_cast<uint8_t>(magic >> 24) };
    const uint8_t* end = data + size;
    // std::search returns end when nothing matches, including when the data is shorter than four
    // bytes.
    return std::search(data, end, magicBytes.begin(), magicBytes.end()) == end;
}

std::vector<uint8_t> StateBlob::leadingBlob(const std::vector<uint8_t>& savedState)
{
    if (savedState.size() <= headerBytes)
        return savedState;

    // A negative field turns into a large unsigned length here, and the std::min below cuts it
    // back to the state's own size.
    const size_t blobSize = headerBytes + static_cast<uint32_t>(textLengthField(savedState.data())) + 1;
    return { savedState.begin(), savedState.begin() + static_cast<std::ptrdiff_t>(std::min(blobSize, savedState.size())) };
}
