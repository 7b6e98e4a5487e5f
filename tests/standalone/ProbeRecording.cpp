/*
 * Saves and loads a ProbeRecording as one binary file: seven 32-bit little-endian words (magic,
 * sample rate, period, xruns, pre-roll, played length, recorded length), then the four channels as
 * raw floats. The order is played left, played right, recorded left, recorded right. Each pair of
 * channels shares one length word, so save writes only the left size and load sizes both channels
 * of the pair from it.
 */
#include "ProbeRecording.h"

#include <fstream>

namespace
{
void writeWord(std::ofstream& out, uint32_t value)
{
    // Bytes go out low byte first whatever the host's byte order, so 0x01020304 is written as 04
    // 03 02 01.
    const char bytes[4] = { static_cast<char>(value), static_cast<char>(value >> 8),
                            static_cast<char>(value >> 16), static_cast<char>(value >> 24) };
    out.write(bytes, 4);
}

bool readWord(std::ifstream& in, uint32_t& value)
{
    unsigned char bytes[4];
    if (! in.read(reinterpret_cast<char*>(bytes), 4))
        return false;
    value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return true;
}

void writeFloats(std::ofstream& out, const std::vector<float>& samples)
{
    // The floats are copied in the host's own representation and byte order, unlike the header
    // words.
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(samples.size() * sizeof(float)));
}

bool readFloats(std::ifstream& in, std::vector<float>& samples, uint32_t count)
{
    // The vector is sized to count first so the read fills it in place; a short read fails the
    // stream and the function returns false.
    samples.assign(count, 0.0f);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(samples.data()),
                                     static_cast<std::streamsize>(count * sizeof(float))));
}
} // namespace

bool ProbeRecording::save(const std::string& path) const
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    writeWord(out, fileMagic);
    writeWord(out, sampleRate);
    writeWord(out, periodSamples);
    writeWord(out, xruns);
    writeWord(out, prerollSamples);
    writeWord(out, static_cast<uint32_t>(sentLeft.size()));
    writeWord(out, static_cast<uint32_t>(recordedLeft.size()));
    writeFloats(out, sentLeft);
    writeFloats(out, sentRight);
    writeFloats(out, recordedLeft);
    writeFloats(out, recordedRight);
    return static_cast<bool>(out);
}

bool ProbeRecording::load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    uint32_t magic = 0, sentCount = 0, recordedCount = 0;
    // A wrong magic stops loading before any field of this object is overwritten; a failure after
    // it can leave fields partly replaced.
    if (! readWord(in, magic) || magic != fileMagic)
        return false;
    if (! readWord(in, sampleRate) || ! readWord(in, periodSamples) || ! readWord(in, xruns)
        || ! readWord(in, prerollSamples) || ! readWord(in, sentCount) || ! readWord(in, recordedCount))
        return false;
    return readFloats(in, sentLeft, sentCount) && readFloats(in, sentRight, sentCount)
        && readFloats(in, recordedLeft, recordedCount) && readFloats(in, recordedRight, recordedCount);
}
