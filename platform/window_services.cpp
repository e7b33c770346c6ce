// Window services on X window ids: stacking, re-parenting, geometry, the
// title search and the active window. A handle may name another client's
// window, or one that has just gone: calls on such windows are trapped.
#include "platform/window_services.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <string>

#include "platform/x11/connection.h"
#include "platform/x11/focus.h"
#include "platform/x11/foreign.h"
#include "platform/x11/geometry.h"
#include "platform/x11/windows.h"

namespace platform {

namespace {

// How deep below a root child the title search looks for a client window:
// frame, perhaps a wrapper, then the client.
constexpr int kFrameDepth = 3;

std::string Latin1ToUtf8(const unsigned char* text, unsigned long length) {
    std::string utf8;
    for (unsigned long i = 0; i < length; ++i) {
        unsigned char c = text[i];
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

// A text property as UTF-8; false when the window has none (or is gone).
bool ReadText(Window window, Atom property, std::string& text) {
    const x11::WindowProperty read = x11::ReadProperty(window, property, 1024);
    if (read.format != 8) {
        return false;
    }
    if (read.type == XA_STRING) {
        text = Latin1ToUtf8(read.bytes.data(), read.bytes.size());
    } else {
        text.assign(read.bytes.begin(), read.bytes.end());
    }
    return true;
}

bool TitleIs(Window window, const std::string& title) {
    std::string text;
    if (ReadText(window, x11::atom("_NET_WM_NAME"), text) && text == title) {
        return true;
    }
    return ReadText(window, XA_WM_NAME, text) && text == title;
}

bool HasWmState(Window window) {
    return x11::ReadProperty(window, x11::atom("WM_STATE"), 0).type != None;
}

std::vector<Window> Children(Window window) {
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> result;
    if (XQueryTree(x11::display(), window, &root, &parent, &children, &count) != 0 &&
        children != nullptr) {
        result.assign(children, children + count);
    }
    if (children != nullptr) {
        XFree(children);
    }
    return result;
}

// A client window (one with WM_STATE) inside a window manager's frame whose
// title matches; None when there is none.
Window ClientInFrame(Window frame, const std::string& title, int depth) {
    if (depth == 0) {
        return None;
    }
    for (Window child : Children(frame)) {
        if (HasWmState(child)) {
            if (TitleIs(child, title)) {
                return child;
            }
            continue;
        }
        if (Window found = ClientInFrame(child, title, depth - 1); found != None) {
            return found;
        }
    }
    return None;
}

void SendNetWmState(Window window, long action, Atom first, Atom second) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = x11::atom("_NET_WM_STATE");
    event.xclient.format = 32;
    event.xclient.data.l[0] = action;
    event.xclient.data.l[1] = static_cast<long>(first);
    event.xclient.data.l[2] = static_cast<long>(second);
    event.xclient.data.l[3] = 1;  // a normal application asks
    XSendEvent(x11::display(), x11::root(), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// Adds an atom to the _NET_WM_STATE property of a window that is not mapped.
void AddStateProperty(Window window, Atom state) {
    Atom property = x11::atom("_NET_WM_STATE");
    const std::vector<unsigned long> held = x11::ReadProperty(window, property, 64, XA_ATOM).values;
    std::vector<long> atoms(held.begin(), held.end());
    for (long value : atoms) {
        if (static_cast<Atom>(value) == state) {
            return;
        }
    }
    atoms.push_back(static_cast<long>(state));
    XChangeProperty(x11::display(), window, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()),
                    static_cast<int>(atoms.size()));
}

bool IsMapped(Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(x11::display(), window, &attributes) != 0 &&
           attributes.map_state != IsUnmapped;
}

}  // namespace

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    if (!x11::IsOpen() || x11::HandleNamesNoWindow(hwnd)) {
        return 0;
    }
    Display* display = x11::display();
    WindowState* state = x11::Lookup(hwnd);
    if (state != nullptr && state->gone) {
        return 0;
    }
    bool ownForm = state != nullptr && state->box == nullptr && state->form != nullptr;
    x11::ErrorTrap trap;
    Window window = hwnd;
    if ((flags & SWP_NOMOVE) == 0) {
        XMoveWindow(display, window, x, y);
        if (ownForm) {
            WindowGeometry geometry = state->geometry();
            geometry.x = x;
            geometry.y = y;
            state->SetGeometry(geometry);
        }
    }
    if ((flags & SWP_NOSIZE) == 0) {
        XResizeWindow(display, window, static_cast<unsigned>(std::max(1, cx)),
                      static_cast<unsigned>(std::max(1, cy)));
        if (ownForm) {
            WindowGeometry geometry = state->geometry();
            geometry.width = std::max(0, cx);
            geometry.height = std::max(0, cy);
            state->SetGeometry(geometry);
        }
    }
    if (insertAfter == HWND_TOPMOST) {
        Atom above = x11::atom("_NET_WM_STATE_ABOVE");
        if (ownForm) {
            state->topmost = true;  // also written into the state when it is shown
        }
        if (x11::WindowManagerRunning()) {
            if (IsMapped(window)) {
                SendNetWmState(window, 1, above, None);
            } else {
                AddStateProperty(window, above);
            }
        } else if (ownForm) {
            // No window manager keeps it above: the layer does. The state
            // tells other programs that do the same to leave it there.
            AddStateProperty(window, above);
            x11::KeepAboveOtherClients();
        }
        XRaiseWindow(display, window);
    } else if (insertAfter == 0) {
        XRaiseWindow(display, window);
    }
    if ((flags & SWP_SHOWWINDOW) != 0) {
        if (ownForm && !state->shown) {
            state->form->Show();
        } else if (state != nullptr && state->box != nullptr) {
            state->box->SetVisible(true);
        } else {
            XMapWindow(display, window);
        }
    }
    return trap.failed() ? 0 : 1;
}

HWND SetParent(HWND child, HWND newParent) {
    if (!x11::IsOpen() || x11::HandleNamesNoWindow(child) ||
        (newParent != 0 && x11::HandleNamesNoWindow(newParent))) {
        return 0;
    }
    Display* display = x11::display();
    Window target = newParent == 0 ? x11::root() : static_cast<Window>(newParent);
    x11::ErrorTrap trap;
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, child, &root, &parent, &children, &count) == 0) {
        return 0;
    }
    if (children != nullptr) {
        XFree(children);
    }
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, child, &attributes) == 0) {
        return 0;
    }
    if (WindowState* state = x11::Lookup(child);
        target == x11::root() && state != nullptr && state->box != nullptr) {
        // A child window of the program put on the desktop stays a bare
        // window that no window manager may frame; one of no area (X shows
        // it as a pixel) is moved there unmapped, so that it stays unseen.
        XSetWindowAttributes bare{};
        bare.override_redirect = True;
        XChangeWindowAttributes(display, child, CWOverrideRedirect, &bare);
        if (x11::InnerWidth(*state) <= 0 || x11::InnerHeight(*state) <= 0) {
            XUnmapWindow(display, child);
        }
    }
    XReparentWindow(display, child, target, attributes.x, attributes.y);
    if (trap.failed()) {
        return 0;
    }
    return static_cast<HWND>(parent);
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    if (rect == nullptr) {
        return 0;
    }
    *rect = RECT{};
    if (!x11::IsOpen() || x11::HandleNamesNoWindow(hwnd)) {
        return 0;
    }
    x11::ErrorTrap trap;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(x11::display(), hwnd, &attributes) == 0 || trap.failed()) {
        return 0;
    }
    rect->right = attributes.width;
    rect->bottom = attributes.height;
    return 1;
}

BOOL IsWindow(HWND hwnd) {
    if (!x11::IsOpen() || x11::HandleNamesNoWindow(hwnd)) {
        return 0;
    }
    if (WindowState* state = x11::Lookup(hwnd); state != nullptr && state->gone) {
        return 0;
    }
    x11::ErrorTrap trap;
    XWindowAttributes attributes;
    return XGetWindowAttributes(x11::display(), hwnd, &attributes) != 0 && !trap.failed() ? 1 : 0;
}

HWND FindWindowA(const char* className, const char* title) {
    if (!x11::IsOpen() || className != nullptr || title == nullptr) {
        return 0;
    }
    std::string wanted(title);
    // Windows may vanish while we look: their errors mean "not this one".
    x11::ErrorTrap trap;
    std::vector<Window> topLevels = Children(x11::root());
    // Top of the stack first.
    for (auto it = topLevels.rbegin(); it != topLevels.rend(); ++it) {
        if (TitleIs(*it, wanted)) {
            return static_cast<HWND>(*it);
        }
        if (!HasWmState(*it)) {
            if (Window client = ClientInFrame(*it, wanted, kFrameDepth); client != None) {
                return static_cast<HWND>(client);
            }
        }
    }
    return 0;
}

HWND GetActiveWindow() {
    if (!x11::IsOpen()) {
        return 0;
    }
    // The focus that the layer follows through its focus events: no round
    // trip at each call (the tour asks at every tick).
    WindowState* state = x11::Lookup(x11::CurrentFocus());
    if (state == nullptr || state->form == nullptr) {
        return 0;
    }
    const WindowState& formState = StateOf(*state->form);
    if (!formState.loaded) {
        return 0;
    }
    return static_cast<HWND>(formState.window);
}

namespace x11 {

void ChangeNetWmState(Window window, bool add, Atom first, Atom second) {
    SendNetWmState(window, add ? 1 : 0, first, second);
}

}  // namespace x11
}  // namespace platform
