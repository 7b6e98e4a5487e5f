#pragma once

#include "EditorLayout.h"
#include "PrivateXServer.h"
#include "X11HostWindow.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What the host tests know of the editor as a user sees it: where it draws (EditorLayout, at a
// scale of 1), how two pictures of the screen compare, and the screen it is shown on.
namespace EditorOnScreen
{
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

// A host's screen for the editor: a private X server, DISPLAY pointing at it, and a host window of
// the editor's size. Made before the plug-in connects to X (see X11HostWindow).
class HostScreen
{
public:
    HostScreen()
    {
        if (! xServer.displayName().empty())
        {
            setenv ("DISPLAY", xServer.displayName().c_str(), 1);
            window = std::make_unique<X11HostWindow> (EditorLayout::editorWidth, EditorLayout::editorHeight);
        }
    }

    // Empty when the screen and the window are there.
    std::string error() const
    {
        if (window == nullptr)
            return "could not start Xvfb";
        return window->error;
    }

    unsigned long windowId() const { return window->id(); }

    std::vector<std::uint32_t> knobPixels() const
    {
        return window->screenPixels (EditorLayout::knobX, EditorLayout::knobY, EditorLayout::knobSize, EditorLayout::knobSize);
    }

    // Lets the plug-in run (pump: the host's event loop for the given milliseconds) until the knob
    // differs from `before`, at most a few seconds, then a little longer so that it is drawn whole.
    std::vector<std::uint32_t> knobPixelsOnceChangedFrom (const std::vector<std::uint32_t>& before,
                                                          const std::function<void (int)>& pump) const
    {
        for (int waited = 0; waited < 5000 && knobPixels() == before; waited += 50)
            pump (50);

        pump (300);
        return knobPixels();
    }

private:
    PrivateXServer xServer;
    std::unique_ptr<X11HostWindow> window;
};
} // namespace EditorOnScreen
