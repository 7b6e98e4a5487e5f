#pragma once

#include <ostream>
#include <string>

// A first-order filter's frequency set at or past half the sample rate is
// designed at 0.49 times the rate; limited says whether this case is.
struct DesignLimitCase
{
    double sampleRate; // Hz
    float hz;          // frequency set, Hz
    bool limited;
};

inline void PrintTo(const DesignLimitCase& c, std::ostream* os) { *os << c.hz << " Hz at " << c.sampleRate << " Hz"; }

// Test name such as "Corner15000HzAt22050Hz" for the prefix "Corner".
inline std::string designLimitName(const std::string& prefix, const DesignLimitCase& c)
{
    return prefix + std::to_string(int(c.hz)) + "HzAt" + std::to_string(int(c.sampleRate)) + "Hz";
}
