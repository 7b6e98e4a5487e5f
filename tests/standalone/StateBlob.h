#pragma once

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

    // The framing around any XML text: magic, length, the text, terminator.
    static std::vector<uint8_t> forXml(const std::string& xml);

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

    static constexpr uint32_t magic = 0x21324356;
    static constexpr size_t headerBytes = 8;
    static constexpr const char* xmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
};
