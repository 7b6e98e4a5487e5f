#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// JUCE's own base64 form of a block of bytes, as the standalone shell writes
// the effect's state into its settings file: the byte count in decimal, a
// '.', then one character per 6 bits. The bits are taken from the bytes as
// one little-endian bit stream (bit 0 of byte 0 first), and the alphabet is
// JUCE's, not RFC 4648's: ".ABC...XYZabc...xyz0123456789+". There is no
// padding; a final group shorter than 6 bits is filled with zeros.
class JuceBase64
{
public:
    static std::string encode(const std::vector<uint8_t>& bytes);

    // Mirrors JUCE's reader: the size before the '.' decides the result's
    // length, characters outside '+' to 'z' are skipped (those inside that
    // range but not in the alphabet read as 0), and bits past the length are
    // dropped. No result when there is no '.', the size is not a number (a
    // negative one included) or is more bytes than the characters after the
    // '.' carry at 6 bits each (JUCE refuses those with our patch).
    static std::optional<std::vector<uint8_t>> decode(const std::string& text);

    static constexpr const char* alphabet =
        ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    static constexpr int bitsPerCharacter = 6;
};
