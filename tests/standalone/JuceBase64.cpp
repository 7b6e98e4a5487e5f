/*
 * Converts bytes to and from JUCE's base64 text: a decimal byte count, a '.', then one alphabet
 * character per 6 bits, read least significant bit first from a little-endian bit stream. The two
 * static functions share only alphabet and bitsPerCharacter; decode is as lenient as JUCE's reader
 * apart from its size checks.
 */
#include "JuceBase64.h"

#include <cstring>

std::string JuceBase64::encode(const std::vector<uint8_t>& bytes)
{
    const size_t bitCount = bytes.size() * 8;
    // Rounds up: 2 bytes are 16 bits, so 3 characters, the last carrying 4 bits and two zeros.
    const size_t characterCount = (bitCount + bitsPerCharacter - 1) / bitsPerCharacter;

    std::string text = std::to_string(bytes.size()) + ".";
    for (size_t c = 0; c < characterCount; ++c)
    {
        int value = 0;
        for (int b = 0; b < bitsPerCharacter; ++b)
        {
            const size_t bit = c * bitsPerCharacter + static_cast<size_t>(b);
            if (bit < bitCount && ((bytes[bit >> 3] >> (bit & 7)) & 1) != 0)
                value |= 1 << b;
        }
        text += alphabet[value];
    }
    return text;
}

std::optional<std::vector<uint8_t>> JuceBase64::decode(const std::string& text)
{
    const size_t dot = text.find('.');
    if (dot == std::string::npos || dot == 0)
        return std::nullopt;

    size_t size = 0;
    for (size_t i = 0; i < dot; ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        size = size * 10 + static_cast<size_t>(text[i] - '0');
        // Stops the count before size passes 2^30, which bounds the later size * 8.
        if (size > (1u << 30))
            return std::nullopt;
    }

    // For example, "3.AB" carries 12 bits, one whole byte, so it is refused.
    if (size > (text.size() - dot - 1) * bitsPerCharacter / 8)
        return std::nullopt;

    std::vector<uint8_t> bytes(size, 0);
    const size_t bitCount = size * 8;
    size_t bit = 0;
    for (size_t i = dot + 1; i < text.size(); ++i)
    {
        // JUCE's reader looks every character from '+' to 'z' up in its
        // table, where the few that are not in the alphabet read as 0, and
        // skips everything else.
        const char c = text[i];
        if (c < '+' || c > 'z')
            continue;
        const char* found = std::strchr(alphabet, c);
        const int value = found != nullptr ? static_cast<int>(found - alphabet) : 0;
        // bit advances for every kept character, including those read as 0.
        for (int b = 0; b < bitsPerCharacter; ++b, ++bit)
            if (bit < bitCount && ((value >> b) & 1) != 0)
                bytes[bit >> 3] = static_cast<uint8_t>(bytes[bit >> 3] | (1u << (bit & 7)));
    }
    return bytes;
}
