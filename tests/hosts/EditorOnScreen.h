#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// What the host tests know of the editor as a user sees it: its size at a scale of 1, where it
// draws the knob, and how two pictures of the screen (X11HostWindow::screenPixels) compare.
namespace EditorOnScreen
{
constexpr int editorWidth = 1000, editorHeight = 651;
constexpr int knobX = 400, knobY = 256, knobSize = 200;

// How many pixels differ between two pictures of the same area; -1 when their sizes differ.
inline int countDifferences (const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    if (a.size() != b.size())
        return -1;

    int differences = 0;

    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            ++differences;

    return differences;
}
} // namespace EditorOnScreen
