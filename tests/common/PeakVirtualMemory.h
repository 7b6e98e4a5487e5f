#pragma once

#include <cstdint>
#include <fstream>
#include <string>

// The most address space this process has held at any moment (VmPeak in
// /proc/self/status), in bytes, or -1 when it cannot be read. A request for
// gigabytes shows here even when the memory is never touched, so comparing
// it before and after a call catches a huge allocation that happens to succeed.
inline std::int64_t peakVirtualMemoryBytes()
{
    std::ifstream status ("/proc/self/status");

    for (std::string line; std::getline (status, line);)
        if (line.rfind ("VmPeak:", 0) == 0)
            return std::stoll (line.substr (7)) * 1024;

    return -1;
}
