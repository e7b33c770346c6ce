// The X connection, the atom cache and the error handlers.
#include "platform/x11_connection.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <unistd.h>

namespace platform::x11 {

namespace {

Display* gDisplay = nullptr;
ErrorTrap* gInnermostTrap = nullptr;
int gUntrappedErrors = 0;

// The request serials [first, end) of traps that ended before the server had
// answered all their requests: a late error in one of them is expected.
std::vector<std::pair<unsigned long, unsigned long>> gEndedTraps;
// Past this many, an ending trap syncs instead of noting its serials, so that
// the list stays short when nothing is read from the server for a while.
constexpr std::size_t kMaxEndedTraps = 32;

// Whether the server has answered every request up to `serial`: a reply, an
// event or an error that Xlib has read carried a serial at or after it, and
// the errors of the requests before it were handled when it was read.
bool Processed(unsigned long serial) {
    return XLastKnownRequestProcessed(gDisplay) >= serial;
}

void ForgetAnsweredTraps() {
    std::erase_if(gEndedTraps, [](const auto& range) { return Processed(range.second - 1); });
}

bool InEndedTrap(unsigned long serial) {
    return std::any_of(gEndedTraps.begin(), gEndedTraps.end(), [&](const auto& range) {
        return serial >= range.first && serial < range.second;
    });
}

// A lost connection cannot be recovered: say so and leave.
int HandleIOError(Display*) {
    std::fputs("quindral: the connection to the X server was lost\n", stderr);
    std::fflush(stderr);
    _exit(1);
}

}  // namespace

int HandleXError(Display* display, XErrorEvent* event) {
    // Another connection of the process has nothing to do with the layer's
    // traps or count; its errors are only reported.
    const bool ours = display == gDisplay && gDisplay != nullptr;
    if (ours) {
        const unsigned long serial = event->serial;
        // An ended trap lies inside any trap still open around it: it comes first.
        if (InEndedTrap(serial)) {
            return 0;
        }
        for (ErrorTrap* trap = gInnermostTrap; trap != nullptr; trap = trap->outer_) {
            if (serial >= trap->firstSerial_) {
                if (trap->errorCode_ == 0) {
                    trap->errorCode_ = event->error_code;
                }
                return 0;
            }
        }
        ++gUntrappedErrors;
    }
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
    // (XNextRequest, not the macro: it counts the requests that the GL
    // driver sent through XCB as well.)
    if (gDisplay != nullptr) {
        firstSerial_ = XNextRequest(gDisplay);
        ForgetAnsweredTraps();
    }
    gInnermostTrap = this;
}

ErrorTrap::~ErrorTrap() {
    if (gDisplay != nullptr) {
        const unsigned long end = XNextRequest(gDisplay);
        // Nothing to note when no request was made or every error of them
        // is in already.
        if (end != firstSerial_ && !Processed(end - 1)) {
            ForgetAnsweredTraps();
            if (gEndedTraps.size() < kMaxEndedTraps) {
                gEndedTraps.emplace_back(firstSerial_, end);
            } else {
                // Still the innermost trap: its late errors come to it.
                XSync(gDisplay, False);
                gEndedTraps.clear();
            }
        }
    }
    gInnermostTrap = outer_;
}

bool ErrorTrap::failed() {
    if (gDisplay != nullptr) {
        const unsigned long next = XNextRequest(gDisplay);
        if (next != firstSerial_ && !Processed(next - 1)) {
            XSync(gDisplay, False);
        }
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
