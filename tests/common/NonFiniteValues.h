#pragma once

#include <array>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>

// The values that are not numbers a host may send for a parameter, each with a name for the
// tests' names. Held as doubles: converted to float they keep their kind and their sign.
struct NonFiniteValue
{
    const char* name;
    double value;
};

inline const std::array<NonFiniteValue, 4> nonFiniteValues { {
    { "NaN", std::numeric_limits<double>::quiet_NaN() },
    { "MinusNaN", -std::numeric_limits<double>::quiet_NaN() },
    { "PlusInf", std::numeric_limits<double>::infinity() },
    { "MinusInf", -std::numeric_limits<double>::infinity() },
} };

inline void PrintTo (const NonFiniteValue& v, std::ostream* os) { *os << v.name; }

// One way a test sends its value to the plug-in, with a name for the tests' names.
template <typename Route>
struct NamedRoute
{
    Route route;
    const char* name;
};

template <typename Route>
void PrintTo (const NamedRoute<Route>& r, std::ostream* os) { *os << r.name; }

// A case of a table made as testing::Combine (the test's routes, testing::ValuesIn (nonFiniteValues)),
// and its part of the test's name: the route's name, then the value's ("ControllerNaN").
template <typename Route>
using NonFiniteCase = std::tuple<NamedRoute<Route>, NonFiniteValue>;

template <typename Route>
std::string nonFiniteCaseName (const NonFiniteCase<Route>& c)
{
    return std::string (std::get<0> (c).name) + std::get<1> (c).name;
}
