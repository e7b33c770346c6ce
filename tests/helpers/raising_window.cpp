// Another client for the tests whose window raises itself whenever another
// window covers part of it, as a lock screen does: a 300 x 200 window at
// (100, 100) that no window manager frames. Prints the window's id on its
// own line once it is on the screen, then serves events until it is killed.
//
//   raising_window [--above]
//
// --above  the window declares itself topmost (_NET_WM_STATE_ABOVE)
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>

#include "tests/helpers/client_window.h"

int main(int argc, char** argv) {
    const bool above = argc > 1 && std::strcmp(argv[1], "--above") == 0;
    Display* display = helpers::OpenDisplay("raising_window");
    if (display == nullptr) {
        return 1;
    }
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(display, screen);
    attributes.event_mask = VisibilityChangeMask | StructureNotifyMask;
    Window window = XCreateWindow(display, RootWindow(display, screen), 100, 100, 300, 200, 0,
                                  CopyFromParent, InputOutput, CopyFromParent,
                                  CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    if (above) {
        Atom state = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(&state), 1);
    }
    helpers::MapAndWait(display, window);
    helpers::Announce(display, window);
    while (true) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == VisibilityNotify && event.xvisibility.state != VisibilityUnobscured) {
            XRaiseWindow(display, window);
            XFlush(display);
        }
    }
}
