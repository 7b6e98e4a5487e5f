#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The effect's saved state as JUCE's XML state blob: the magic 0x21324356,
// a 32-bit little-endian count of the XML bytes, the single-line XML of the
// parameter tree ("Parameters" holding one "PARAM" for "Taste") and a
// terminating zero byte.
class StateBlob
{
public:
    // The blob a fresh processor writes with "Taste" printed as valueText
    // (JUCE's printing of the float widened to double: "0.0", "45.0",
    // "45.29999923706055").
    static std::vector<uint8_t> forTaste(const std::string& valueText);

    // The XML text of that blob: the declaration, one space, the parameter tree.
    static std::string textForTaste(const std::string& valueText);

    // Any text framed as a blob: magic, the text's length, the text, the terminator.
    static std::vector<uint8_t> around(const std::string& xmlText);

    struct Contents
    {
        bool valid = false;
        std::string error;      // why it is not valid
        std::string xml;        // the text between the length field and the terminator
        std::string tasteValue; // the "value" attribute of the "Taste" PARAM
    };

    // Checks the framing (magic, length, terminator) and the shape of the
    // XML, and takes out the stored "Taste" text.
    static Contents read(const std::vector<uint8_t>& blob);

    // What can be told of raw bytes before any XML is read (the fuzzers' checks).

    // True when the header alone rules the data out: 8 bytes or fewer, another
    // magic, or a length field that is 0 or negative as a signed number.
    static bool headerRejects(const uint8_t* data, size_t size);

    // True when the magic occurs nowhere in the data: no part of it can be a blob.
    static bool lacksMagic(const uint8_t* data, size_t size);

    // The blob at the start of a saved state (the whole VST 2.4 chunk, the
    // first part of a VST3 component state): its header, its text and the zero
    // byte, as far as the state holds them. A state of 8 bytes or fewer is
    // returned whole.
    static std::vector<uint8_t> leadingBlob(const std::vector<uint8_t>& savedState);

    static constexpr uint32_t magic = 0x21324356;
    static constexpr size_t headerBytes = 8;
    static constexpr const char* xmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
};
