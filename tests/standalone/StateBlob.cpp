/*
 * Builds and checks the effect's state blob: an 8-byte header (magic, then XML length, both
 * little-endian), the XML bytes and a zero terminator. forTaste fills in the one fixed XML shape
 * and forXml adds the framing. read undoes the framing and accepts only that same shape.
 */
#include "StateBlob.h"

#include <regex>

std::vector<uint8_t> StateBlob::forTaste(const std::string& valueText)
{
    // With "45.0" the XML is 96 bytes, so the blob is 8 + 96 + 1 = 105 bytes and its length field
    // is 0x60.
    return forXml(std::string(xmlDeclaration) + " <Parameters><PARAM id=\"Taste\" value=\"" + valueText
                  + "\"/></Parameters>");
}

std::vector<uint8_t> StateBlob::forXml(const std::string& xml)
{
    const auto length = static_cast<uint32_t>(xml.size());

    std::vector<uint8_t> blob;
    for (int shift = 0; shift < 32; shift += 8)
        blob.push_back(static_cast<uint8_t>(magic >> shift));
    for (int shift = 0; shift < 32; shift += 8)
        blob.push_back(static_cast<uint8_t>(length >> shift));
    blob.insert(blob.end(), xml.begin(), xml.end());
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

    // A blob of nine bytes or fewer cannot hold any XML text, so it is refused before the header
    // is read.
    if (blob.size() <= headerBytes + 1)
        return fail("blob of " + std::to_string(blob.size()) + " bytes is too short");

    auto readLittleEndian = [&blob](size_t offset) {
        uint32_t value = 0;
        for (size_t i = 0; i < 4; ++i)
            value |= static_cast<uint32_t>(blob[offset + i]) << (8 * i);
        return value;
    };
    if (readLittleEndian(0) != magic)
        return fail("wrong magic");
    const uint32_t length = readLittleEndian(4);
    // The length must count exactly the bytes between header and terminator, so one byte too many
    // or too few fails here.
    if (length != blob.size() - headerBytes - 1)
        return fail("length field " + std::to_string(length) + " does not match a blob of "
                    + std::to_string(blob.size()) + " bytes");
    if (blob.back() != 0)
        return fail("no terminating zero byte");

    contents.xml.assign(blob.begin() + headerBytes, blob.end() - 1);
    if (contents.xml.find('\0') != std::string::npos || contents.xml.find('\n') != std::string::npos)
        return fail("XML text holds a zero byte or a line break");

    // The value group takes only digits and dots, so a sign or an exponent, as in "-1.0" or
    // "1e-05", fails the match.
    static const std::regex shape(
        "<\\?xml version=\"1\\.0\" encoding=\"UTF-8\"\\?> <Parameters>"
        "<PARAM id=\"Taste\" value=\"([0-9.]+)\"/></Parameters>");
    std::smatch match;
    if (! std::regex_match(contents.xml, match, shape))
        return fail("XML is not one \"Parameters\" element holding the \"Taste\" PARAM");

    contents.tasteValue = match[1];
    contents.valid = true;
    return contents;
}
