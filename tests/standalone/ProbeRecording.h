#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the JACK probe played and what came back, as one binary file: a
// header of 32-bit little-endian fields, then the played left and right
// channels and the recorded left and right channels as 32-bit floats. Both
// start at the same JACK cycle; the recording runs longer than the playing
// so that the round trip's latency fits in it.
class ProbeRecording
{
public:
    bool save(const std::string& path) const;
    bool load(const std::string& path);

    uint32_t sampleRate = 0;     // Hz, the JACK server's
    uint32_t periodSamples = 0;  // the JACK server's buffer size
    uint32_t xruns = 0;          // xruns the server reported while the probe ran
    uint32_t prerollSamples = 0; // silence before the marker
    std::vector<float> sentLeft, sentRight;         // played, pre-roll included
    std::vector<float> recordedLeft, recordedRight; // returned from the standalone

    static constexpr uint32_t fileMagic = 0x52505354; // "TSPR"
};
