// Another client for the tests: a top-level window with a given title,
// mapped or not. Prints the window's id on its own line once the window
// exists (and, when mapped, is on the screen), then serves events until it
// is killed.
//
//   titled_window TITLE [mapped|hidden]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tests/helpers/client_window.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: titled_window TITLE [mapped|hidden]\n");
        return 2;
    }
    std::string title = argv[1];
    bool mapped = argc < 3 || std::strcmp(argv[2], "hidden") != 0;
    Display* display = helpers::OpenDisplay("titled_window");
    if (display == nullptr) {
        return 1;
    }
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 200, 120, 0,
                                        BlackPixel(display, DefaultScreen(display)),
                                        WhitePixel(display, DefaultScreen(display)));
    XStoreName(display, window, title.c_str());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = True;
    XSetWMHints(display, window, &hints);
    XSelectInput(display, window, StructureNotifyMask);
    if (mapped) {
        helpers::MapAndWait(display, window);
    }
    helpers::Announce(display, window);
    while (true) {
        XEvent event;
        XNextEvent(display, &event);
    }
}
