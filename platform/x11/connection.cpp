// The X connection, the atom cache and the error handlers.
#include "platform/x11/connection.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <X11/Xatom.h>
#include <unistd.h>

#include "platform/x11/layer.h"

namespace platform::x11 {

namespace {

// Past this many, an ending trap syncs instead of noting its serials, so that
// the list stays short when nothing is read from the server for a while.
constexpr std::size_t kMaxEndedTraps = 32;

// Whether the server has answered every request up to `serial`: a reply, an
// event or an error that Xlib has read carried a serial at or after it, and
// the errors of the requests before it were handled when it was read.
bool Processed(unsigned long serial) {
    return XLastKnownRequestProcessed(display()) >= serial;
}

// An error of a trap that has ended is expected while the server has not
// answered all its requests.
std::vector<std::pair<unsigned long, unsigned long>>& EndedTraps() {
    return layer().errors.endedTraps;
}

void ForgetAnsweredTraps() {
    std::erase_if(EndedTraps(), [](const auto& range) { return Processed(range.second - 1); });
}

bool InEndedTrap(unsigned long serial) {
    const auto& ended = EndedTraps();
    return std::any_of(ended.begin(), ended.end(), [&](const auto& range) {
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
    const bool ours = LayerExists() && display == layer().connection.display && display != nullptr;
    if (ours) {
        const unsigned long serial = event->serial;
        // An ended trap lies inside any trap still open around it: it comes first.
        if (InEndedTrap(serial)) {
            return 0;
        }
        for (ErrorTrap* trap = layer().errors.innermost; trap != nullptr; trap = trap->outer_) {
            if (serial >= trap->firstSerial_) {
                if (trap->errorCode_ == 0) {
                    trap->errorCode_ = event->error_code;
                }
                return 0;
            }
        }
        ++layer().errors.untrapped;
    }
    char text[256] = {};
    XGetErrorText(display, event->error_code, text, sizeof text);
    std::fprintf(stderr, "quindral: X error ignored: %s (request %d, resource 0x%lx)\n", text,
                 static_cast<int>(event->request_code), event->resourceid);
    return 0;
}

bool Open() {
    Layer& state = layer();
    if (state.connection.display != nullptr) {
        return true;
    }
    // The handler goes in before the connection exists, so that no error of
    // ours ever reaches Xlib's default handler, which ends the process.
    XSetErrorHandler(HandleXError);
    XSetIOErrorHandler(HandleIOError);
    state.connection.display = XOpenDisplay(nullptr);
    return state.connection.display != nullptr;
}

bool IsOpen() {
    return LayerExists() && layer().connection.display != nullptr;
}

Display* display() {
    return layer().connection.display;
}

int screen() {
    return DefaultScreen(display());
}

Window root() {
    return RootWindow(display(), screen());
}

Atom atom(const char* name) {
    auto& atoms = layer().connection.atoms;
    auto found = atoms.find(name);
    if (found != atoms.end()) {
        return found->second;
    }
    Atom value = XInternAtom(display(), name, False);
    atoms.emplace(name, value);
    return value;
}

WindowProperty ReadProperty(Window window, Atom name, long maxLongs, Atom type) {
    WindowProperty property;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display(), window, name, 0, maxLongs, False, type, &property.type,
                           &format, &count, &after, &data) != Success) {
        property.type = None;
    } else if (data != nullptr) {
        property.format = format;
        if (format == 8) {
            property.bytes.assign(data, data + count);
        } else if (format == 32) {
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            property.values.assign(items, items + count);
        }
    }
    if (data != nullptr) {
        XFree(data);
    }
    return property;
}

bool WindowManagerRunning() {
    const std::vector<unsigned long> check =
        ReadProperty(root(), atom("_NET_SUPPORTING_WM_CHECK"), 1, XA_WINDOW).values;
    if (check.size() != 1 || check.front() == None) {
        return false;
    }
    // A window manager that died leaves the property on the root behind.
    ErrorTrap trap;
    XWindowAttributes attributes;
    return XGetWindowAttributes(display(), check.front(), &attributes) != 0 && !trap.failed();
}

ErrorTrap::ErrorTrap() : outer_(layer().errors.innermost) {
    // Errors of earlier requests belong to whoever made them, not to us.
    // (XNextRequest, not the macro: it counts the requests that the GL
    // driver sent through XCB as well.)
    if (Display* d = display()) {
        firstSerial_ = XNextRequest(d);
        ForgetAnsweredTraps();
    }
    layer().errors.innermost = this;
}

ErrorTrap::~ErrorTrap() {
    if (Display* d = display()) {
        const unsigned long end = XNextRequest(d);
        // Nothing to note when no request was made or every error of them
        // is in already.
        if (end != firstSerial_ && !Processed(end - 1)) {
            ForgetAnsweredTraps();
            auto& ended = EndedTraps();
            if (ended.size() < kMaxEndedTraps) {
                ended.emplace_back(firstSerial_, end);
            } else {
                // Still the innermost trap: its late errors come to it.
                XSync(d, False);
                ended.clear();
            }
        }
    }
    layer().errors.innermost = outer_;
}

bool ErrorTrap::failed() {
    if (Display* d = display()) {
        const unsigned long next = XNextRequest(d);
        if (next != firstSerial_ && !Processed(next - 1)) {
            XSync(d, False);
        }
    }
    return errorCode_ != 0;
}

int ErrorTrap::errorCode() {
    failed();
    return errorCode_;
}

int UntrappedErrorCount() {
    return layer().errors.untrapped;
}

}  // namespace platform::x11
