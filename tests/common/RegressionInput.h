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

// Every committed input of the fuzz corpus, seeds and regressions, as
// "folder/file" below tests/fuzz/corpus, sorted.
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

// A test name for a corpus input: its letters and digits, the rest as '_'.
inline std::string corpusInputTestName (const std::string& folderAndFile)
{
    std::string name = folderAndFile;

    for (auto& c : name)
        if (! std::isalnum (static_cast<unsigned char> (c)))
            c = '_';

    return name;
}
