#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef TILVAR_REGRESSION_INPUTS_DIR
#error "TILVAR_REGRESSION_INPUTS_DIR must name tests/fuzz/corpus/regressions"
#endif

// A file's bytes. A missing or empty file throws: an empty input would let a
// test of "this state is ignored" pass without testing anything.
inline std::vector<std::uint8_t> inputFileBytes (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    std::vector<std::uint8_t> bytes { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };

    if (bytes.empty())
        throw std::runtime_error ("missing or empty input " + path);

    return bytes;
}

// One of the hostile inputs kept in tests/fuzz/corpus/regressions (written by
// scripts/make-regression-inputs.py), byte for byte.
inline std::vector<std::uint8_t> regressionInput (const std::string& name)
{
    return inputFileBytes (std::string (TILVAR_REGRESSION_INPUTS_DIR) + "/" + name);
}

// The folders of the committed fuzz corpus (tests/fuzz/corpus): each fuzzer's
// seeds and the regressions all three replay.
inline const std::vector<std::string> committedCorpusFolders { "processor_state", "regressions", "vst2_chunk", "vst3_state" };

// Every file below tests/fuzz/corpus, as "folder/file", sorted; read from the
// disk each time, so that it lists what is there when the tests run.
inline std::vector<std::string> committedCorpusInputs()
{
    const auto corpus = std::filesystem::path (TILVAR_REGRESSION_INPUTS_DIR).parent_path();
    std::vector<std::string> inputs;

    for (const auto& entry : std::filesystem::recursive_directory_iterator (corpus))
        if (entry.is_regular_file())
            inputs.push_back (entry.path().lexically_relative (corpus).string());

    std::sort (inputs.begin(), inputs.end());
    return inputs;
}

inline std::vector<std::uint8_t> corpusInput (const std::string& folderAndFile)
{
    return inputFileBytes ((std::filesystem::path (TILVAR_REGRESSION_INPUTS_DIR).parent_path() / folderAndFile).string());
}

// True for a file named the way libFuzzer names its findings (crash-, leak-,
// timeout-, oom-, slow-unit- and the input's hash): an input that still has to
// be made a regression input by scripts/make-regression-inputs.py.
inline bool isFuzzerFinding (const std::string& path)
{
    const auto name = std::filesystem::path (path).filename().string();

    for (const char* prefix : { "crash-", "leak-", "timeout-", "oom-", "slow-unit-" })
        if (name.rfind (prefix, 0) == 0)
            return true;

    return false;
}

// A test name for a regression input: the words of its file name after the
// first (the path it was found on), each capitalised, without the extension:
// "processor-pi-then-text.bin" gives "PiThenText".
inline std::string regressionInputTestName (const std::string& file)
{
    const auto stem = std::filesystem::path (file).stem().string();
    const auto words = stem.substr (stem.find ('-') + 1); // the whole stem when it has no '-'
    std::string name;
    bool upper = true;

    for (const char c : words)
    {
        if (c == '-')
        {
            upper = true;
        }
        else
        {
            name += upper ? static_cast<char> (std::toupper (static_cast<unsigned char> (c))) : c;
            upper = false;
        }
    }

    return name;
}
