#pragma once

#include "EditorLayout.h"
#include "PrivateXServer.h"
#include "X11HostWindow.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// What the host tests know of the editor as a user sees it: where it draws (EditorLayout, at a
// scale of 1), how two pictures of the screen compare, and the screen it is shown on.
namespace EditorOnScreen
{
using Pixels = std::vector<std::uint32_t>;

// How many pixels differ between two pictures of the same area; -1 when their sizes differ.
inline int countDifferences (const Pixels& a, const Pixels& b)
{
    if (a.size() != b.size())
        return -1;

    int differences = 0;

    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            ++differences;

    return differences;
}

// The host's event loop run for the given milliseconds on the test's thread, which is thereby
// the plug-in's message thread: nothing of the editor is painted but inside it.
using Pump = std::function<void (int milliseconds)>;

// The knob's pixels at the end of a wait, or why the wait failed (empty when it did not).
struct KnobOnScreen
{
    Pixels pixels;
    std::string error;
};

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

    Pixels knobPixels() const
    {
        return window->screenPixels (EditorLayout::knobX, EditorLayout::knobY, EditorLayout::knobSize, EditorLayout::knobSize);
    }

    // The knob once `accepted` holds for it and it has stayed the same in several captures in a
    // row, a step of the host's loop apart: a repaint that comes late is waited for, and one still
    // under way is not taken. `awaited` says what is waited for, for the error.
    KnobOnScreen settledKnob (const Pump& pump, const std::function<bool (const Pixels&)>& accepted,
                              const std::string& awaited) const
    {
        const auto deadline = Clock::now() + waitBound;
        auto knob = knobPixels();

        for (int same = 1; same < stableCaptures || ! accepted (knob);)
        {
            if (Clock::now() > deadline)
                return { knob, "after " + std::to_string (waitBoundSeconds) + " s the knob on screen "
                                   + (accepted (knob) ? "still changes" : "is not yet " + awaited) };

            pump (stepMilliseconds);
            auto next = knobPixels();
            same = next == knob ? same + 1 : 1;
            knob = std::move (next);
        }

        return { knob, "" };
    }

    // The knob as the editor paints it after handling what the host sent before this call. A wait
    // for the picture to stop changing cannot tell a knob that keeps its picture from one whose
    // wrong repaint comes late, so this wait counts the editor's own frames:
    // - one step of the host's loop handles all the messages the plug-in has queued, in order,
    //   the value's among them;
    // - after it, each change of the doubled image display, which the editor repaints with a fresh
    //   jitter 30 times a second while "Taste" is above 0, is one frame of the editor, and a frame
    //   paints all that was marked since the last one, the knob included;
    // - the editor starts a frame only once the last one is on screen, so the first change may be
    //   a frame begun before the value was handled; the second cannot be.
    KnobOnScreen knobOnceRepainted (const Pump& pump) const
    {
        const auto deadline = Clock::now() + waitBound;
        pump (stepMilliseconds);
        auto display = displayPixels();

        for (int frames = 0; frames < 2;)
        {
            if (Clock::now() > deadline)
                return { knobPixels(), "in " + std::to_string (waitBoundSeconds) + " s the display beside the knob changed "
                                           + std::to_string (frames) + " times, not twice: the editor paints no more, or Taste is 0" };

            pump (stepMilliseconds);
            auto next = displayPixels();

            if (next != display)
                ++frames;

            display = std::move (next);
        }

        return { knobPixels(), "" };
    }

private:
    using Clock = std::chrono::steady_clock;

    static constexpr int stepMilliseconds = 20;
    static constexpr int stableCaptures = 4;
    static constexpr int waitBoundSeconds = 20; // generous: a loaded machine may stall the plug-in for seconds
    static constexpr auto waitBound = std::chrono::seconds (waitBoundSeconds);

    // The doubled image display and the still background right of and below its top-left
    // corner: only the display moves there.
    Pixels displayPixels() const
    {
        return window->screenPixels (EditorLayout::displayX, EditorLayout::displayY,
                                     EditorLayout::editorWidth - EditorLayout::displayX,
                                     EditorLayout::editorHeight - EditorLayout::displayY);
    }

    PrivateXServer xServer;
    std::unique_ptr<X11HostWindow> window;
};
} // namespace EditorOnScreen
