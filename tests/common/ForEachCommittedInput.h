#pragma once

#include "RegressionInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// Calls check (bytes) for every committed input of the fuzz
// corpus, listed when the test runs: a file added or deleted counts at once,
// with no relink. Each call runs under a SCOPED_TRACE naming the file, and a
// fatal failure inside it ends that file's call only. Fails when one of the
// corpus folders holds no input, and for a libFuzzer finding left in the
// corpus, which is not checked: it is committed through
// scripts/make-regression-inputs.py, under a name that says what it is.
template <typename Check>
void forEachCommittedInput (Check&& check)
{
    const auto inputs = committedCorpusInputs();

    for (const auto& folder : committedCorpusFolders)
        EXPECT_TRUE (std::any_of (inputs.begin(), inputs.end(),
                                  [&folder] (const std::string& input) { return input.rfind (folder + "/", 0) == 0; }))
            << "tests/fuzz/corpus/" << folder << " holds no input";

    for (const auto& input : inputs)
    {
        if (isFuzzerFinding (input))
        {
            ADD_FAILURE() << "tests/fuzz/corpus/" << input << " is a libFuzzer finding: add it to "
                          << "scripts/make-regression-inputs.py under a name that says what it is, "
                          << "run the script and delete this file";
            continue;
        }

        SCOPED_TRACE ("tests/fuzz/corpus/" + input);
        check (corpusInput (input));
    }
}
