// The one place where X events become messages to window procedures.
#include "platform/x11/events.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/x11/connection.h"
#include "platform/x11/focus.h"
#include "platform/x11/foreign.h"
#include "platform/x11/layer.h"
#include "platform/x11/modal_window.h"
#include "platform/x11/virtual_keys.h"
#include "platform/x11/windows.h"

namespace platform::x11 {

namespace {

LPARAM PackPoint(int x, int y) {
    return static_cast<LPARAM>(static_cast<std::uint32_t>(x & 0xFFFF) |
                               (static_cast<std::uint32_t>(y & 0xFFFF) << 16));
}

// Shift 1, Ctrl 2, Alt 4, as form events report the modifier keys.
int ShiftOf(unsigned state) {
    int shift = 0;
    if (state & ShiftMask)
        shift |= 1;
    if (state & ControlMask)
        shift |= 2;
    if (state & Mod1Mask)
        shift |= 4;
    return shift;
}

// The MK_ key-state flags of a pointer or key event.
WPARAM KeyStateOf(unsigned state) {
    WPARAM flags = 0;
    if (state & Button1Mask)
        flags |= MK_LBUTTON;
    if (state & Button3Mask)
        flags |= MK_RBUTTON;
    if (state & Button2Mask)
        flags |= MK_MBUTTON;
    if (state & ShiftMask)
        flags |= MK_SHIFT;
    if (state & ControlMask)
        flags |= MK_CONTROL;
    return flags;
}

// The window that takes keys and the wheel for an event on `state`'s
// window: the box that SetFocus chose in its form, else the window itself.
WindowState* KeyTarget(WindowState& state) {
    Form* form = state.form;
    if (form == nullptr) {
        return &state;
    }
    PictureBox* focus = StateOf(*form).focus;
    if (focus != nullptr) {
        WindowState& focusState = StateOf(*focus);
        if (focusState.window != None && !focusState.gone) {
            return &focusState;
        }
    }
    return &state;
}

// Every key has a virtual-key code, so every press reaches KeyDown.
void OnKeyPress(WindowState& state, XKeyEvent& event) {
    int code = VirtualKeyOf(event);
    SetShiftState(ShiftOf(event.state));
    Deliver(*KeyTarget(state), WM_KEYDOWN, static_cast<WPARAM>(code), 1);
}

void OnKeyRelease(WindowState& state, XKeyEvent& event) {
    int code = VirtualKeyOf(event);
    SetShiftState(ShiftOf(event.state));
    Deliver(*KeyTarget(state), WM_KEYUP, static_cast<WPARAM>(code), 1);
}

void OnButton(WindowState& state, XButtonEvent& event, bool press) {
    SetShiftState(ShiftOf(event.state));
    if (event.button == Button4 || event.button == Button5) {
        if (!press) {
            return;
        }
        // Button 4 turns the wheel away from the user: a positive delta.
        int delta = event.button == Button4 ? WHEEL_DELTA : -WHEEL_DELTA;
        WPARAM wParam = (static_cast<WPARAM>(static_cast<std::uint16_t>(delta)) << 16) |
                        (KeyStateOf(event.state) & 0xFFFF);
        Deliver(*KeyTarget(state), WM_MOUSEWHEEL, wParam, PackPoint(event.x_root, event.y_root));
        return;
    }
    if (event.button == Button1) {
        Deliver(state, press ? WM_LBUTTONDOWN : WM_LBUTTONUP, KeyStateOf(event.state),
                PackPoint(event.x, event.y));
    }
}

void OnMotion(WindowState& state, XMotionEvent& event) {
    SetShiftState(ShiftOf(event.state));
    Deliver(state, WM_MOUSEMOVE, KeyStateOf(event.state), PackPoint(event.x, event.y));
}

// Motion events that follow one another in the queue make one mouse move
// with the latest position, as a mouse-move message is made from the
// pointer's position when the program asks for its next message: a burst of
// motion costs one step, and keys never wait behind a backlog of moves. The
// pointer is in one place, so the move goes to the window that the latest
// event names, also when the burst crossed windows. Only the events queued
// now are looked at, and any other event ends the run, so nothing changes
// order. Leaves the latest in `event`; returns how many it took from the
// queue.
int TakeFollowingMotions(Display* d, XEvent& event) {
    const int queued = XEventsQueued(d, QueuedAfterReading);
    int taken = 0;
    while (taken < queued) {
        XEvent next;
        XPeekEvent(d, &next);
        if (next.type != MotionNotify) {
            break;
        }
        XNextEvent(d, &event);
        ++taken;
    }
    return taken;
}

void OnClientMessage(WindowState& state, XClientMessageEvent& event) {
    if (event.message_type == atom("WM_PROTOCOLS") && event.format == 32 &&
        static_cast<Atom>(event.data.l[0]) == atom("WM_DELETE_WINDOW")) {
        Deliver(state, WM_CLOSE, 0, 0);
    }
}

void OnConfigure(WindowState& state, XConfigureEvent& event) {
    if (state.box != nullptr) {
        return;  // the layer places boxes itself
    }
    WindowGeometry geometry = state.geometry();
    if (event.send_event) {
        // A window manager's synthetic notice gives the place on the screen.
        geometry.x = event.x;
        geometry.y = event.y;
    }
    // A zero size stands as a 1-pixel window: only a real change counts.
    if (event.width != std::max(1, geometry.width)) {
        geometry.width = event.width;
    }
    if (event.height != std::max(1, geometry.height)) {
        geometry.height = event.height;
    }
    state.SetGeometry(geometry);
    if (state.shown && state.resizeReported &&
        (geometry.width != state.reportedWidth || geometry.height != state.reportedHeight)) {
        state.reportedWidth = geometry.width;
        state.reportedHeight = geometry.height;
        Deliver(state, WM_SIZE, 0, PackPoint(geometry.width, geometry.height));
    }
}

void OnDestroy(WindowState& state) {
    // Destroyed by someone else, for instance with a foreign parent: the
    // record stays until its form unloads, but no X call uses it again.
    // The device context keeps its value until the form unloads.
    state.gone = true;
    state.mapped = false;
    Deliver(state, WM_DESTROY, 0, 0);
}

}  // namespace

void HandleEvent(XEvent& event) {
    WatchOtherClients(event);
    if (ModalWindow* modal = FindModalWindow(event.xany.window)) {
        modal->Handle(event);
        return;
    }
    WindowState* state = Lookup(event.xany.window);
    if (event.type == FocusIn || event.type == FocusOut) {
        // A keyboard grab and its end send focus events, but the focus
        // stays where it is.
        if (event.xfocus.mode != NotifyGrab && event.xfocus.mode != NotifyUngrab) {
            FocusMayHaveMoved();
        }
        return;
    }
    if (state == nullptr) {
        return;
    }
    switch (event.type) {
        case Expose:
            // One paint for a burst of exposures: sent once the queue is drained.
            if (!state->paintPending) {
                state->paintPending = true;
                Tracked().pendingPaints.push_back(state->window);
            }
            break;
        case KeyPress:
            OnKeyPress(*state, event.xkey);
            break;
        case KeyRelease:
            OnKeyRelease(*state, event.xkey);
            break;
        case ButtonPress:
            OnButton(*state, event.xbutton, true);
            break;
        case ButtonRelease:
            OnButton(*state, event.xbutton, false);
            break;
        case MotionNotify:
            OnMotion(*state, event.xmotion);
            break;
        case ClientMessage:
            OnClientMessage(*state, event.xclient);
            break;
        case ConfigureNotify:
            if (event.xconfigure.window == state->window) {
                OnConfigure(*state, event.xconfigure);
            }
            break;
        case MapNotify:
            if (event.xmap.window == state->window) {
                if (state->box == nullptr) {
                    FormMapped(*state);
                    FocusMayHaveMoved();
                } else {
                    state->mapped = true;
                }
            }
            break;
        case UnmapNotify:
            if (event.xunmap.window == state->window) {
                state->mapped = false;
            }
            break;
        case DestroyNotify:
            if (event.xdestroywindow.window == state->window) {
                OnDestroy(*state);
            }
            break;
        default:
            break;
    }
}

void DispatchPendingEvents() {
    Display* d = display();
    // Only what has arrived so far: a stream of events never starves the timers.
    int count = XEventsQueued(d, QueuedAfterReading);
    for (int i = 0; i < count && XPending(d) > 0; ++i) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type == MotionNotify) {
            i += TakeFollowingMotions(d, event);
        }
        HandleEvent(event);
    }
    DeliverPendingPaints();
    if (std::exchange(Tracked().focusChanged, false)) {
        UpdateActivation();
    }
}

bool HeldWhileModal(const XEvent& event) {
    const ModalWindow* modal = TopModalWindow();
    if (modal == nullptr || event.xany.window == modal->window()) {
        return false;
    }
    switch (event.type) {
        case Expose:           // repaint
        case ConfigureNotify:  // geometry
        case DestroyNotify:    // gone
            return false;
        default:
            return true;
    }
}

void DeliverPendingPaints() {
    std::vector<Window> paints;
    paints.swap(Tracked().pendingPaints);
    for (Window window : paints) {
        WindowState* state = Lookup(window);
        if (state != nullptr && state->paintPending && !state->gone) {
            state->paintPending = false;
            Deliver(*state, WM_PAINT, 0, 0);
        }
    }
}

}  // namespace platform::x11
