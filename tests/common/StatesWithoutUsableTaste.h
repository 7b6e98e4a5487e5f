#pragma once

#include <ostream>

// Saved states whose "Taste" has no usable value: none, one that is not a
// finite number, or no "Taste" child at all. Each restores "Taste" to its
// default 45, whatever it was, and the next save must say so: `resaved` is the
// XML the effect writes next, after the declaration and one space. Restored
// into an effect already at 45, such states used to be saved back without a
// value.
struct StateWithoutUsableTaste
{
    const char* name;
    const char* xml;     // the state's XML, without a declaration
    const char* resaved; // the XML of the next save
};

inline std::ostream& operator<< (std::ostream& os, const StateWithoutUsableTaste& state)
{
    return os << state.name;
}

inline const StateWithoutUsableTaste statesWithoutUsableTaste[] = {
    { "TasteWithoutValue", R"(<Parameters><PARAM id="Taste"/></Parameters>)",
      R"(<Parameters><PARAM id="Taste" value="45.0"/></Parameters>)" },
    { "TasteWithOtherAttributesOnly", R"(<Parameters><PARAM note="n" id="Taste"/></Parameters>)",
      R"(<Parameters><PARAM note="n" id="Taste" value="45.0"/></Parameters>)" },
    { "ValueNaN", R"(<Parameters><PARAM id="Taste" value="nan"/></Parameters>)",
      R"(<Parameters><PARAM id="Taste" value="45.0"/></Parameters>)" },
    { "ValueMinusInfinity", R"(<Parameters><PARAM id="Taste" value="-inf" z="1"/></Parameters>)",
      R"(<Parameters><PARAM id="Taste" value="45.0" z="1"/></Parameters>)" },
    { "NoChildren", R"(<Parameters/>)",
      R"(<Parameters><PARAM id="Taste" value="45.0"/></Parameters>)" },
    { "OnlyAnotherChild", R"(<Parameters><Other id="Tone" value="3"/></Parameters>)",
      R"(<Parameters><Other id="Tone" value="3"/><PARAM id="Taste" value="45.0"/></Parameters>)" },
    { "TasteOnAnotherElement", R"(<Parameters><Other id="Taste"/></Parameters>)",
      R"(<Parameters><Other id="Taste" value="45.0"/></Parameters>)" },
};
