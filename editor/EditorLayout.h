#pragma once

// Where the editor puts things at a scale of 1, in pixels from its top-left corner. Plain C++
// without JUCE, so that the host tests, which see the editor only on screen, read the same numbers.
namespace EditorLayout
{
    constexpr int editorWidth = 1000;
    constexpr int editorHeight = 651;
    constexpr int knobX = 400;
    constexpr int knobY = 256;
    constexpr int knobSize = 200;
    // The top-left corner of the doubled image display, right of the knob.
    constexpr int displayX = 731;
    constexpr int displayY = 33;
}
