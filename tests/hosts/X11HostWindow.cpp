#include "X11HostWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

X11HostWindow::X11HostWindow (int width, int height)
{
    display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        error = "cannot connect to the X server";
        return;
    }

    // On a desktop the window manager has made these atoms. JUCE's plug-in windows look them up
    // without making them and then use some unchecked (setting WM_PROTOCOLS, reading WM_STATE);
    // a plug-in has no X error handler of its own, so on the bare private server Xlib's default
    // one would end the process. The host makes them first, and keeps its connection open
    // meanwhile (the server forgets them when its last client leaves).
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                              "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        XInternAtom (display, name, False);

    const int screen = DefaultScreen (display);
    window = XCreateSimpleWindow (display, RootWindow (display, screen), 0, 0,
                                  static_cast<unsigned> (width), static_cast<unsigned> (height), 0,
                                  BlackPixel (display, screen), BlackPixel (display, screen));
    XMapWindow (display, window);
    XSync (display, False);
}

X11HostWindow::~X11HostWindow()
{
    if (display == nullptr)
        return;

    if (window != 0)
        XDestroyWindow (display, window);

    XCloseDisplay (display);
}

std::vector<std::uint32_t> X11HostWindow::screenPixels (int x, int y, int width, int height) const
{
    std::vector<std::uint32_t> pixels;

    if (display == nullptr || window == 0)
        return pixels;

    // Read from the root window, which shows the embedded editor's own window as the screen does
    // (the editor's window may have another depth than ours).
    const Window root = DefaultRootWindow (display);
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates (display, window, root, x, y, &rootX, &rootY, &child);

    XImage* image = XGetImage (display, root, rootX, rootY, static_cast<unsigned> (width),
                               static_cast<unsigned> (height), AllPlanes, ZPixmap);

    if (image == nullptr)
        return pixels;

    pixels.reserve (static_cast<size_t> (width * height));

    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            pixels.push_back (static_cast<std::uint32_t> (XGetPixel (image, column, row)) & 0xFFFFFFu);

    XDestroyImage (image);
    return pixels;
}
