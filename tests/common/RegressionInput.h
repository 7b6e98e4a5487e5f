#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef TILVAR_REGRESSION_INPUTS_DIR
#error "TILVAR_REGRESSION_INPUTS_DIR must name tests/fuzz/corpus/regressions"
#endif

// One of the hostile inputs kept in tests/fuzz/corpus/regressions (written by
// scripts/make-regression-inputs.py), byte for byte; empty when the file is
// missing, which the caller should fail on.
inline std::vector<std::uint8_t> regressionInput (const std::string& name)
{
    std::ifstream file (std::string (TILVAR_REGRESSION_INPUTS_DIR) + "/" + name, std::ios::binary);
    return { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };
}
