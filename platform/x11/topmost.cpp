// Topmost forms on a server without a window manager. A window manager keeps
// a window with _NET_WM_STATE_ABOVE above the others; on a bare server the
// layer does it itself: it watches the root's children and raises a topmost
// form again when another client's window comes above it.
#include <X11/Xatom.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/x11/connection.h"
#include "platform/x11/foreign.h"
#include "platform/x11/layer.h"
#include "platform/x11/windows.h"

namespace platform::x11 {

namespace {

using Clock = std::chrono::steady_clock;

// A window that comes back above a topmost form more often than this within
// the span raises itself in turn (a lock screen, another program's own way of
// staying on top): the layer gives way to it rather than raise without end.
constexpr std::size_t kMaxRaisesOver = 8;
constexpr auto kRaiseSpan = std::chrono::seconds(1);

Layer::Topmost& Topmost() {
    return layer().topmost;
}

std::vector<Window> RootChildren() {
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> result;
    if (XQueryTree(display(), x11::root(), &root, &parent, &children, &count) != 0 &&
        children != nullptr) {
        result.assign(children, children + count);  // bottom to top
    }
    if (children != nullptr) {
        XFree(children);
    }
    return result;
}

bool IsTopmostForm(Window window) {
    const WindowState* state = Lookup(window);
    return state != nullptr && state->box == nullptr && state->form != nullptr && state->topmost &&
           state->shown && state->mapped && !state->gone;
}

// A window that shows on the screen (a mapped InputOutput window).
bool Viewable(Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display(), window, &attributes) != 0 &&
           attributes.map_state == IsViewable && attributes.c_class == InputOutput;
}

// Another topmost window (another program that stays above, as this one
// does): among topmost windows the one raised last lies on top.
bool StaysAboveItself(Window window) {
    const std::vector<unsigned long> atoms =
        ReadProperty(window, atom("_NET_WM_STATE"), 64, XA_ATOM).values;
    return std::find(atoms.begin(), atoms.end(), atom("_NET_WM_STATE_ABOVE")) != atoms.end();
}

// Counts one more raise above `window`; true when it has come back above too
// often, and the layer gives way to it from now on.
bool GiveWayTo(Window window) {
    const Clock::time_point now = Clock::now();
    auto& times = Topmost().raisesOver[window];
    while (!times.empty() && now - times.front() > kRaiseSpan) {
        times.pop_front();
    }
    if (times.size() >= kMaxRaisesOver) {
        Topmost().raisesOver.erase(window);
        Topmost().givenWay.insert(window);
        return true;
    }
    times.push_back(now);
    return false;
}

void StackAbove(Window window, Window sibling) {
    XWindowChanges changes{};
    changes.sibling = sibling;
    changes.stack_mode = Above;
    XConfigureWindow(display(), window, CWSibling | CWStackMode, &changes);
}

// Puts a topmost form right above the highest window of another client that
// lies above it; the program's own windows between the two (a message box, a
// dialog) go above the form again, in their order.
void Restack(Window form) {
    const std::vector<Window> children = RootChildren();
    const auto at = std::find(children.begin(), children.end(), form);
    if (at == children.end()) {
        return;
    }
    auto highest = children.end();
    for (auto it = at + 1; it != children.end(); ++it) {
        if (!IsOwnId(*it) && Topmost().givenWay.count(*it) == 0 && Viewable(*it) &&
            !StaysAboveItself(*it)) {
            highest = it;
        }
    }
    if (highest == children.end() || GiveWayTo(*highest)) {
        return;
    }
    std::vector<Window> ownBetween;
    for (auto it = at + 1; it != highest; ++it) {
        if (IsOwnId(*it) && !IsTopmostForm(*it) && Viewable(*it)) {
            ownBetween.push_back(*it);
        }
    }
    StackAbove(form, *highest);
    Window below = form;
    for (Window own : ownBetween) {
        StackAbove(own, below);
        below = own;
    }
}

}  // namespace

void NoteStackingChange(const XEvent& event) {
    Window window = None;
    switch (event.type) {
        case MapNotify:
            window = event.xmap.window;
            break;
        case ConfigureNotify:
            window = event.xconfigure.window;
            break;
        case CirculateNotify:
            window = event.xcirculate.window;
            break;
        case ReparentNotify:
            window = event.xreparent.window;
            break;
        case DestroyNotify:
            Topmost().raisesOver.erase(event.xdestroywindow.window);
            Topmost().givenWay.erase(event.xdestroywindow.window);
            return;
        default:
            return;
    }
    // The program's own restacking is no reason to restack.
    if (!IsOwnId(window)) {
        Topmost().checkPending = true;
    }
}

void KeepAboveOtherClients() {
    if (!Topmost().watchingRoot) {
        XSelectInput(display(), root(), SubstructureNotifyMask);
        Topmost().watchingRoot = true;
    }
    Topmost().checkPending = true;
}

void RestackTopmostForms() {
    if (!Topmost().checkPending) {
        return;
    }
    Topmost().checkPending = false;
    std::vector<Window> forms;
    for (const WindowState* state : AllWindows()) {
        if (IsTopmostForm(state->window)) {
            forms.push_back(state->window);
        }
    }
    // A window manager that came up since keeps them above by their state.
    if (forms.empty() || WindowManagerRunning()) {
        return;
    }
    // Other clients' windows may go at any moment.
    ErrorTrap trap;
    for (Window form : forms) {
        Restack(form);
    }
}

}  // namespace platform::x11
