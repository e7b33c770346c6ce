// The X connection, the atom cache and the error handlers.
#include "platform/x11_connection.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include <unistd.h>

namespace platform::x11 {

namespace {

Display* gDisplay = nullptr;
ErrorTrap* gInnermostTrap = nullptr;
int gUntrappedErrors = 0;

// A lost connection cannot be recovered: say so and leave.
int HandleIOError(Display*) {
    std::fputs("quindral: the connection to the X server was lost\n", stderr);
    std::fflush(stderr);
    _exit(1);
}

}  // namespace

int HandleXError(Display* display, XErrorEvent* event) {
    if (gInnermostTrap != nullptr) {
        if (gInnermostTrap->errorCode_ == 0) {
            gInnermostTrap->errorCode_ = event->error_code;
        }
        return 0;
    }
    ++gUntrappedErrors;
    char text[256] = {};
    XGetErrorText(display, event->error_code, text, sizeof text);
    std::fprintf(stderr, "quindral: X error ignored: %s (request %d, resource 0x%lx)\n", text,
                 static_cast<int>(event->request_code), event->resourceid);
    return 0;
}

bool Open() {
    if (gDisplay != nullptr) {
        return true;
    }
    // The handler goes in before the connection exists, so that no error of
    // ours ever reaches Xlib's default handler, which ends the process.
    XSetErrorHandler(HandleXError);
    XSetIOErrorHandler(HandleIOError);
    gDisplay = XOpenDisplay(nullptr);
    return gDisplay != nullptr;
}

bool IsOpen() {
    return gDisplay != nullptr;
}

Display* display() {
    return gDisplay;
}

int screen() {
    return DefaultScreen(gDisplay);
}

Window root() {
    return RootWindow(gDisplay, DefaultScreen(gDisplay));
}

Atom atom(const char* name) {
    static std::unordered_map<std::string, Atom> cache;
    auto found = cache.find(name);
    if (found != cache.end()) {
        return found->second;
    }
    Atom value = XInternAtom(gDisplay, name, False);
    cache.emplace(name, value);
    return value;
}

ErrorTrap::ErrorTrap() : outer_(gInnermostTrap) {
    // Errors of earlier requests belong to whoever made them, not to us.
    if (gDisplay != nullptr) {
        XSync(gDisplay, False);
    }
    gInnermostTrap = this;
}

ErrorTrap::~ErrorTrap() {
    if (gDisplay != nullptr) {
        XSync(gDisplay, False);
    }
    gInnermostTrap = outer_;
}

bool ErrorTrap::failed() {
    if (gDisplay != nullptr) {
        XSync(gDisplay, False);
    }
    return errorCode_ != 0;
}

int ErrorTrap::errorCode() {
    failed();
    return errorCode_;
}

int UntrappedErrorCount() {
    return gUntrappedErrors;
}

}  // namespace platform::x11
