#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace
{
struct NumberCase
{
    const char* name;
    const char* text;
    double value;
};

class StringDoubleValue : public testing::TestWithParam<NumberCase>
{
};

// A saved "value" is read with String::getDoubleValue. An exponent with more
// digits than an int holds ("0.9E3152587891", found by fuzzing a state)
// overflowed the int it was gathered in, undefined behaviour that in practice
// turned a huge value into 0. Far beyond a double's range, a value is
// infinite or 0; within it, nothing changes.
TEST_P(StringDoubleValue, ReadsTheNumber)
{
    EXPECT_EQ(juce::String(GetParam().text).getDoubleValue(), GetParam().value);
}

constexpr double infinity = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Exponents, StringDoubleValue,
    testing::Values(NumberCase { "Ordinary", "45.5", 45.5 },
                    NumberCase { "LargestExponent", "1e308", 1e308 },
                    NumberCase { "JustTooLarge", "1e310", infinity },
                    NumberCase { "ExponentBeyondAnInt", "0.9E3152587891", infinity },
                    NumberCase { "NegativeExponentBeyondAnInt", "0.9E-3152587891", 0.0 },
                    NumberCase { "ExponentOfTwentyDigits", "1e99999999999999999999", infinity },
                    NumberCase { "LeadingZerosOfTheExponent", "4.5e0000000000000000000001", 45.0 },
                    NumberCase { "NegativeValue", "-2e3152587891", -infinity }),
    [](const testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });
} // namespace
