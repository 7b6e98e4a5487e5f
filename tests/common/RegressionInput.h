#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef TILVAR_REGRESSION_INPUTS_DIR
#error "TILVAR_REGRESSION_INPUTS_DIR must name tests/fuzz/corpus/regressions"
#endif

// One of the hostile inputs kept in tests/fuzz/corpus/regressions (written by
// scripts/make-regression-inputs.py), byte for byte. A missing or empty file
// throws: an empty input would let a test of "this state is ignored" pass
// without testing anything.
inline std::vector<std::uint8_t> regressionInput (const std::string& name)
{
    const std::string path = std::string (TILVAR_REGRESSION_INPUTS_DIR) + "/" + name;
    std::ifstream file (path, std::ios::binary);
    std::vector<std::uint8_t> bytes { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };

    if (bytes.empty())
        throw std::runtime_error ("missing regression input " + path);

    return bytes;
}
