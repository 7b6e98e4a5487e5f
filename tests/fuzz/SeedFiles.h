#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

// The fuzzers' seeds are real saves of the effect. Run a fuzzer with the
// environment variable TILVAR_FUZZ_WRITE_SEEDS set to a folder and it writes
// what its path saves at each of these "Taste" values there, then exits; the
// committed corpus under tests/fuzz/corpus/ was made that way.
namespace SeedFiles
{
// Both ends, the default 45, values whose text is short ("5.5") and long
// ("12.69999980926514"), and the top of the range where the voices ramp to 1.
constexpr float tasteValues[] { 0.0f, 0.1f, 5.5f, 12.7f, 45.0f, 45.3f, 80.0f, 99.9f, 100.0f };

inline const char* requestedFolder()
{
    return std::getenv ("TILVAR_FUZZ_WRITE_SEEDS");
}

inline std::string nameFor (const char* prefix, float taste)
{
    char name[64];
    std::snprintf (name, sizeof (name), "%s-taste-%.1f", prefix, static_cast<double> (taste));
    return name;
}

inline void write (const char* folder, const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    const std::string path = std::string (folder) + "/" + name;
    std::ofstream file (path, std::ios::binary);
    file.write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));

    if (! file)
    {
        std::fprintf (stderr, "cannot write %s\n", path.c_str());
        std::exit (1);
    }

    std::printf ("wrote %s (%zu bytes)\n", path.c_str(), bytes.size());
}
} // namespace SeedFiles
