#pragma once

#include <cstdint>
#include <ostream>

// What the audio thread did during one process call of a host test, as an
// AudioPathProbe counted it; printed in a failure's list of offending blocks.
struct AudioThreadCounts
{
    std::int32_t samples;
    std::int64_t allocations, deallocations, locks;
};

inline std::ostream& operator<< (std::ostream& os, const AudioThreadCounts& c)
{
    return os << c.samples << " samples: " << c.allocations << " allocations, " << c.deallocations
              << " frees, " << c.locks << " locks";
}
