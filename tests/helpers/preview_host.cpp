// A stand-in for a screen-saver host's preview: another client that maps a
// white window of W x H pixels, prints its id on its own line once it is on
// the screen, and waits.
//
//   preview_host W H [--child] [--destroy-after MS] [--exit-after MS]
//
// --child          the printed window is a W x H child at (10, 10) of a
//                  larger top-level window
// --destroy-after  destroys the printed window MS ms after printing its id,
//                  and keeps running
// --exit-after     ends the process MS ms after printing the id
// SIGUSR1 destroys the printed window at once; SIGTERM ends the process.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/helpers/client_window.h"

namespace {

volatile std::sig_atomic_t gDestroyRequested = 0;

void OnUsr1(int) {
    gDestroyRequested = 1;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: preview_host W H [--child] [--destroy-after MS] [--exit-after MS]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return Usage();
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    bool child = false;
    long destroyAfter = -1;
    long exitAfter = -1;
    for (int i = 3; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--child") {
            child = true;
        } else if (option == "--destroy-after" && i + 1 < argc) {
            destroyAfter = std::atol(argv[++i]);
        } else if (option == "--exit-after" && i + 1 < argc) {
            exitAfter = std::atol(argv[++i]);
        } else {
            return Usage();
        }
    }
    if (width <= 0 || height <= 0) {
        return Usage();
    }
    std::signal(SIGUSR1, OnUsr1);

    Display* display = helpers::OpenDisplay("preview_host");
    if (display == nullptr) {
        return 1;
    }
    const int screen = DefaultScreen(display);
    const unsigned long white = WhitePixel(display, screen);
    const unsigned long black = BlackPixel(display, screen);
    const int outerWidth = child ? width + 20 : width;
    const int outerHeight = child ? height + 20 : height;
    Window top = XCreateSimpleWindow(display, RootWindow(display, screen), 40, 40,
                                     static_cast<unsigned>(outerWidth),
                                     static_cast<unsigned>(outerHeight), 0, black, white);
    XStoreName(display, top, "preview host");
    XSelectInput(display, top, StructureNotifyMask);
    Window preview = top;
    if (child) {
        preview = XCreateSimpleWindow(display, top, 10, 10, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, black, white);
        XMapWindow(display, preview);
    }
    helpers::MapAndWait(display, top);
    helpers::Announce(display, preview);

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    auto elapsed = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };
    bool destroyed = false;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    while (true) {
        if (!destroyed && (gDestroyRequested || (destroyAfter >= 0 && elapsed() >= destroyAfter))) {
            XDestroyWindow(display, preview);
            XSync(display, False);
            destroyed = true;
        }
        if (exitAfter >= 0 && elapsed() >= exitAfter) {
            return 0;  // the server destroys the windows with the connection
        }
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
        poll(&connection, 1, 2);
    }
}
