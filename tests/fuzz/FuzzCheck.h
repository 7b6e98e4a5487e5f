#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// What a fuzzer has seen of the current input so far: "Taste" before and
// after the restore, the second instance's "Taste" once it has restored the
// save, and the saved states. A failed check prints it, so that a finding can
// be read from the log alone; its lines carry "ERROR:" too, so a fork-mode
// campaign run with -ignore_crashes=1 keeps them (see fuzzCheck).
struct FuzzFindings
{
    const std::uint8_t* input = nullptr;
    std::size_t inputSize = 0;
    double tasteBefore = NAN;  // as the fuzzer reads it (its path's scale)
    double tasteAfter = NAN;
    double secondTaste = NAN;  // NaN until the second instance has restored the save
    std::vector<std::uint8_t> saved, secondSaved;

    void print() const
    {
        std::fprintf (stderr, "==== ERROR: \"Taste\" before the restore %.17g, after %.17g, second instance %.17g\n",
                      tasteBefore, tasteAfter, secondTaste);
        printBytes ("input", input, inputSize);
        printBytes ("saved", saved.data(), saved.size());
        printBytes ("second instance saved", secondSaved.data(), secondSaved.size());
    }

private:
    // The bytes as text, anything but printable ASCII escaped, cut after 4 KB.
    static void printBytes (const char* what, const std::uint8_t* bytes, std::size_t size)
    {
        constexpr std::size_t shown = 4096;
        std::string text;

        for (std::size_t i = 0; i < size && i < shown; ++i)
        {
            const auto c = bytes[i];
            char escaped[8];

            if (c >= 0x20 && c < 0x7f && c != '\\')
                text += static_cast<char> (c);
            else
            {
                std::snprintf (escaped, sizeof (escaped), "\\x%02x", c);
                text += escaped;
            }
        }

        std::fprintf (stderr, "==== ERROR: %s (%zu bytes%s): %s\n", what, size, size > shown ? ", first 4096 shown" : "",
                      text.c_str());
    }
};

// A property that must hold after every fuzzed input. When it does not, the
// fuzzer stops like on a crash: libFuzzer prints the stack, saves the input
// as a crash-* file and exits with an error, so CTest fails.
//
// The message carries "ERROR:" because a fork-mode campaign run with
// -ignore_crashes=1 keeps, of a crashed job's log, only the lines holding
// "ERROR:" (or "runtime error:"); without it such a campaign reports nothing
// but "libFuzzer: deadly signal" and the failed property is lost.
inline void fuzzCheck (bool holds, const char* property, const FuzzFindings* findings = nullptr)
{
    if (! holds)
    {
        std::fprintf (stderr, "\n==== ERROR: fuzz check failed: %s\n", property);

        if (findings != nullptr)
            findings->print();

        std::abort();
    }
}
