#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The window a Linux host embeds a plug-in's editor in (kPlatformTypeX11EmbedWindowID), on the
// X server named by DISPLAY, through the test's own X connection. Without a window manager it
// sits where it was put, at the top-left corner of the screen. Make it before a plug-in first
// connects to the server: it makes the atoms a window manager would have made (see the source).
class X11HostWindow
{
public:
    X11HostWindow (int width, int height);
    ~X11HostWindow();

    X11HostWindow (const X11HostWindow&) = delete;
    X11HostWindow& operator= (const X11HostWindow&) = delete;

    // The window's ID, for IPlugView::attached; 0 when it could not be made.
    unsigned long id() const { return window; }

    // The pixels the screen shows in this area of the window (window coordinates), row by row,
    // as 0xRRGGBB; what the plug-in's editor drew there, as a user sees it.
    std::vector<std::uint32_t> screenPixels (int x, int y, int width, int height) const;

    std::string error; // why the window could not be made, empty when it was

private:
    struct _XDisplay* display = nullptr;
    unsigned long window = 0;
};
