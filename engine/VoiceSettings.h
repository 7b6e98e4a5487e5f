#pragma once

#include <array>
#include <cstdint>

// One row of the constant voice table: everything that makes one ensemble
// voice differ from the others. Read by SoundEngine::prepare, and the pan also
// at every sample.
struct VoiceSettings
{
    float delayMs;        // nominal delay of the voice, ms
    float detuneCents;    // pitch offset, cents
    float pan;            // stereo position at full amount, -1 (left) to +1 (right)
    float shelfGainDb;    // gain of the voice's 5 kHz high shelf, dB
    float toneCutoffHz;   // cutoff of the voice's tone low-pass, Hz
    float noiseHoldMs;    // time for which one random modulation value is held, ms
    float formantRatio;   // envelope warp ratio of the formant shifter
    uint32_t noiseSeed;   // seed of the voice's random generator
};

// Indexed by voice number. Voices 0 and 1 fade in first (low amounts) and sit
// at the outer edges; voices 2 and 3 fade in from the middle of the range and
// sit further inside.
inline constexpr std::array<VoiceSettings, 4> voiceSettingsTable { {
    { 24.0f,  -8.0f, -1.0f, -2.5f, 13000.0f,  83.0f, 1.05f, 0x9E3779B9u },
    { 29.0f,   6.0f,  1.0f,  1.5f, 15000.0f, 109.0f, 0.96f, 0x85EBCA77u },
    { 34.0f, -12.0f, -0.6f, -1.5f, 11000.0f,  71.0f, 1.08f, 0xC2B2AE3Du },
    { 39.0f,  10.0f,  0.6f,  2.0f, 14000.0f,  97.0f, 0.93f, 0x27D4EB2Fu },
} };
