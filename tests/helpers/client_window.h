// What the helper programs share: each is another client of the test's
// server, and tells the test its window's id once the window is ready.
#pragma once

#include <X11/Xlib.h>

#include <cstdio>

namespace helpers {

// The display of $DISPLAY; on failure says so as `program` and returns null.
inline Display* OpenDisplay(const char* program) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "%s: cannot open the display\n", program);
    }
    return display;
}

// Maps `window` and waits until it is on the screen; the window must select
// StructureNotifyMask.
inline void MapAndWait(Display* display, Window window) {
    XMapWindow(display, window);
    XEvent event;
    do {
        XNextEvent(display, &event);
    } while (event.type != MapNotify || event.xmap.window != window);
}

// Prints the id of `window` on its own line once the server has handled
// every request so far: the test reads it as the sign that the window is ready.
inline void Announce(Display* display, Window window) {
    XSync(display, False);
    std::printf("%lu\n", window);
    std::fflush(stdout);
}

}  // namespace helpers
