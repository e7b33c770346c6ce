// The one place where X events become messages to window procedures.
#include "platform/x11_events.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <vector>

#include "platform/modal_window.h"
#include "platform/x11_connection.h"
#include "platform/x11_windows.h"

namespace platform::x11 {

namespace {

// The form that was last sent WM_ACTIVATE with 1; UpdateActivation moves it and ForgetForm clears
// it.
Form* gActiveForm = nullptr;
// Set by focus events and a form's map, and read once at the end of a dispatch round, so a burst
// of focus events costs one XGetInputFocus.
bool gFocusChanged = false;
// The input focus as the layer last read or set it; None while a focus event
// has not been looked at yet.
Window gKnownFocus = None;
// Windows with an Expose not yet turned into WM_PAINT; each window's paintPending flag keeps it in
// the list at most once.
std::vector<Window> gPendingPaints;

// x goes in the low 16 bits and y in the high 16; a negative keeps its two's-complement low bits,
// so x = -1 becomes 0xFFFF and reads back as -1 when cast to int16.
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
    // X numbers the left button 1, the middle 2 and the right 3, so Button3Mask gives MK_RBUTTON
    // and Button2Mask MK_MBUTTON.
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
    // The choice is read from the form's own record, so every window of a form sends its keys to
    // the same chosen box.
    PictureBox* focus = StateOf(*form).focus;
    if (focus != nullptr) {
        WindowState& focusState = StateOf(*focus);
        // A chosen box whose window is not made yet, or was destroyed by another client, is passed
        // over for the event's own window.
        if (focusState.window != None && !focusState.gone) {
            return &focusState;
        }
    }
    return &state;
}

void OnKeyPress(WindowState& state, XKeyEvent& event) {
    // Index 0 is the unshifted keysym, so a and Shift+a give the same code; a key with no code (0)
    // sends nothing and leaves the shift state as it was.
    int code = VirtualKeyOf(XLookupKeysym(&event, 0));
    if (code == 0) {
        return;
    }
    // Set before delivery so that ShiftState() read inside the handler belongs to this key.
    SetShiftState(ShiftOf(event.state));
    Deliver(*KeyTarget(state), WM_KEYDOWN, static_cast<WPARAM>(code), 1);
}

void OnKeyRelease(WindowState& state, XKeyEvent& event) {
    int code = VirtualKeyOf(XLookupKeysym(&event, 0));
    if (code == 0) {
        return;
    }
    SetShiftState(ShiftOf(event.state));
    Deliver(*KeyTarget(state), WM_KEYUP, static_cast<WPARAM>(code), 1);
}

void OnButton(WindowState& state, XButtonEvent& event, bool press) {
    SetShiftState(ShiftOf(event.state));
    // Buttons 4 and 5 are wheel notches: only the press counts, so one notch gives one message,
    // sent to the key target like a key.
    if (event.button == Button4 || event.button == Button5) {
        if (!press) {
            return;
        }
        // Button 4 turns the wheel away from the user: a positive delta.
        int delta = event.button == Button4 ? WHEEL_DELTA : -WHEEL_DELTA;
        // The high word holds the delta as 16 bits, so -WHEEL_DELTA (-120) becomes 0xFF88; the low
        // word holds the key flags, and the point is on the root window, not in the client area.
        WPARAM wParam = (static_cast<WPARAM>(static_cast<std::uint16_t>(delta)) << 16) |
                        (KeyStateOf(event.state) & 0xFFFF);
        Deliver(*KeyTarget(state), WM_MOUSEWHEEL, wParam, PackPoint(event.x_root, event.y_root));
        return;
    }
    // Only the left button makes button messages; middle and right presses are dropped.
    if (event.button == Button1) {
        Deliver(state, press ? WM_LBUTTONDOWN : WM_LBUTTONUP, KeyStateOf(event.state),
                PackPoint(event.x, event.y));
    }
}

void OnMotion(WindowState& state, XMotionEvent& event) {
    SetShiftState(ShiftOf(event.state));
    Deliver(state, WM_MOUSEMOVE, KeyStateOf(event.state), PackPoint(event.x, event.y));
}

void OnClientMessage(WindowState& state, XClientMessageEvent& event) {
    // A window manager's WM_DELETE_WINDOW request becomes WM_CLOSE, which the layer's own
    // procedure turns into Unload for a form.
    if (event.message_type == atom("WM_PROTOCOLS") && event.format == 32 &&
        static_cast<Atom>(event.data.l[0]) == atom("WM_DELETE_WINDOW")) {
        Deliver(state, WM_CLOSE, 0, 0);
    }
}

void OnConfigure(WindowState& state, XConfigureEvent& event) {
    if (state.box != nullptr) {
        return;  // the layer places boxes itself
    }
    if (event.send_event) {
        // A window manager's synthetic notice gives the place on the screen.
        state.x = event.x;
        state.y = event.y;
    }
    // A zero size stands as a 1-pixel window: only a real change counts.
    if (event.width != std::max(1, state.width)) {
        state.width = event.width;
    }
    if (event.height != std::max(1, state.height)) {
        state.height = event.height;
    }
    // WM_SIZE goes only to a shown form whose size reports have begun, and only for a size other
    // than the last one reported; the pair is stored before delivery, so a configure seen during
    // Form_Resize with the same size is not reported again.
    if (state.shown && state.resizeReported &&
        (state.width != state.reportedWidth || state.height != state.reportedHeight)) {
        state.reportedWidth = state.width;
        state.reportedHeight = state.height;
        Deliver(state, WM_SIZE, 0, PackPoint(state.width, state.height));
    }
}

void OnDestroy(WindowState& state) {
    // Destroyed by someone else, for instance with a foreign parent: the
    // record stays until its form unloads, but no X call uses it again.
    // The device context keeps its value until the form unloads.
    state.gone = true;
    // gone is set before WM_DESTROY is sent, so the procedure and everything after it skip X calls
    // on this window.
    state.mapped = false;
    Deliver(state, WM_DESTROY, 0, 0);
}

}  // namespace

// Letters map to their capital whatever their case and digits to themselves; F1 to F24 run from
// 112, so F5 gives 116, and keypad digits run from 96. Any keysym not listed gives 0.
int VirtualKeyOf(unsigned long keysym) {
    if (keysym >= XK_a && keysym <= XK_z) {
        return static_cast<int>(keysym - XK_a) + 'A';
    }
    if (keysym >= XK_A && keysym <= XK_Z) {
        return static_cast<int>(keysym - XK_A) + 'A';
    }
    if (keysym >= XK_0 && keysym <= XK_9) {
        return static_cast<int>(keysym - XK_0) + '0';
    }
    if (keysym >= XK_F1 && keysym <= XK_F24) {
        return static_cast<int>(keysym - XK_F1) + 112;
    }
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9) {
        return static_cast<int>(keysym - XK_KP_0) + 96;
    }
    switch (keysym) {
        case XK_BackSpace:
            return 8;
        case XK_Tab:
        case XK_ISO_Left_Tab:
            return 9;
        case XK_Clear:
        case XK_KP_Begin:
            return 12;
        case XK_Return:
        case XK_KP_Enter:
            return 13;
        case XK_Shift_L:
        case XK_Shift_R:
            return 16;
        case XK_Control_L:
        case XK_Control_R:
            return 17;
        case XK_Alt_L:
        case XK_Alt_R:
        case XK_Meta_L:
        case XK_Meta_R:
            return 18;
        case XK_Pause:
            return 19;
        case XK_Caps_Lock:
            return 20;
        case XK_Escape:
            return 27;
        case XK_space:
        case XK_KP_Space:
            return 32;
        case XK_Prior:
        case XK_KP_Prior:
            return 33;
        case XK_Next:
        case XK_KP_Next:
            return 34;
        case XK_End:
        case XK_KP_End:
            return 35;
        case XK_Home:
        case XK_KP_Home:
            return 36;
        case XK_Left:
        case XK_KP_Left:
            return 37;
        case XK_Up:
        case XK_KP_Up:
            return 38;
        case XK_Right:
        case XK_KP_Right:
            return 39;
        case XK_Down:
        case XK_KP_Down:
            return 40;
        case XK_Print:
            return 44;
        case XK_Insert:
        case XK_KP_Insert:
            return 45;
        case XK_Delete:
        case XK_KP_Delete:
            return 46;
        case XK_Super_L:
            return 91;
        case XK_Super_R:
            return 92;
        case XK_Menu:
            return 93;
        case XK_KP_Multiply:
            return 106;
        case XK_KP_Add:
            return 107;
        case XK_KP_Separator:
            return 108;
        case XK_KP_Subtract:
            return 109;
        case XK_KP_Decimal:
            return 110;
        case XK_KP_Divide:
            return 111;
        case XK_Num_Lock:
            return 144;
        case XK_Scroll_Lock:
            return 145;
        case XK_semicolon:
            return 186;
        case XK_equal:
            return 187;
        case XK_comma:
            return 188;
        case XK_minus:
            return 189;
        case XK_period:
            return 190;
        case XK_slash:
            return 191;
        case XK_grave:
            return 192;
        case XK_bracketleft:
            return 219;
        case XK_backslash:
            return 220;
        case XK_bracketright:
            return 221;
        case XK_apostrophe:
            return 222;
        default:
            return 0;
    }
}

void HandleEvent(XEvent& event) {
    // A modal window's events go to it alone, before any lookup in the layer's records.
    if (ModalWindow* modal = FindModalWindow(event.xany.window)) {
        modal->Handle(event);
        return;
    }
    WindowState* state = Lookup(event.xany.window);
    // Focus events count for any window, even one the layer has no record of: the focus itself is
    // read later, once, by UpdateActivation.
    if (event.type == FocusIn || event.type == FocusOut) {
        gFocusChanged = true;
        gKnownFocus = None;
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
                gPendingPaints.push_back(state->window);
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
            // The event names the window that changed, which differs from the window it was
            // reported on when it came through substructure notification; only a change of the
            // record's own window is handled.
            if (event.xconfigure.window == state->window) {
                OnConfigure(*state, event.xconfigure);
            }
            break;
        case MapNotify:
            if (event.xmap.window == state->window) {
                // A form's map goes through FormMapped and has the focus read again at the end of
                // the round; a box only records that it is mapped.
                if (state->box == nullptr) {
                    FormMapped(*state);
                    gFocusChanged = true;
                    gKnownFocus = None;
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
    // XPending is checked as well, so XNextEvent never blocks when fewer events remain than were
    // counted.
    for (int i = 0; i < count && XPending(d) > 0; ++i) {
        XEvent event;
        XNextEvent(d, &event);
        HandleEvent(event);
    }
    // Paints go after the whole batch so that several Expose events on one window give one
    // WM_PAINT; activation then runs once for all focus changes.
    DeliverPendingPaints();
    if (gFocusChanged) {
        gFocusChanged = false;
        UpdateActivation();
    }
}

// True when the event should wait: a modal window is up and the event is for another window.
// Exposure, geometry and destruction still pass, so other windows stay drawn and their records
// stay right.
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
    // The list is swapped out first, so a handler that causes new exposures adds to a fresh list
    // for the next round; each window is looked up again because a handler may have removed a
    // later one's record.
    paints.swap(gPendingPaints);
    for (Window window : paints) {
        WindowState* state = Lookup(window);
        if (state != nullptr && state->paintPending && !state->gone) {
            state->paintPending = false;
            Deliver(*state, WM_PAINT, 0, 0);
        }
    }
}

void UpdateActivation() {
    Window focus = None;
    int revert = 0;
    // A round trip to the server; the answer also becomes the known focus.
    XGetInputFocus(display(), &focus, &revert);
    gKnownFocus = focus;
    WindowState* state = Lookup(focus);
    if (state == nullptr || state->form == nullptr || !StateOf(*state->form).loaded) {
        // Another program's window or none: the program's active form stays.
        return;
    }
    Form* form = state->form;
    WindowState& formState = StateOf(*form);
    // When the form's top-level window holds the focus and SetFocus chose a box, ApplyFocus hands
    // the focus on to that box.
    if (state == &formState && formState.focus != nullptr) {
        // The top-level took the focus: hand it to the chosen box.
        ApplyFocus(formState);
    }
    if (form == gActiveForm) {
        return;
    }
    Form* previous = gActiveForm;
    gActiveForm = form;
    // The old form is deactivated before the new one is activated; its handler may change the
    // active form or unload the new one, and then no Activate is sent.
    if (previous != nullptr && StateOf(*previous).loaded) {
        Deliver(StateOf(*previous), WM_ACTIVATE, 0, 0);
    }
    if (gActiveForm == form && formState.loaded) {
        Deliver(formState, WM_ACTIVATE, 1, 0);
    }
}

Window KnownFocus() {
    // None while a focus change is pending, so callers do not rely on a stale read.
    return gFocusChanged ? None : gKnownFocus;
}

void NoteFocus(Window window) {
    gKnownFocus = window;
}

Form* ActiveForm() {
    return gActiveForm;
}

void ForgetForm(Form& form) {
    // Only the pointer is cleared; no Deactivate is sent for a form that goes.
    if (gActiveForm == &form) {
        gActiveForm = nullptr;
    }
}

bool WindowManagerRunning() {
    Display* d = display();
    // A running EWMH window manager puts the id of a check window on the root under
    // _NET_SUPPORTING_WM_CHECK; a missing, wrongly typed or wrongly sized property means none.
    Atom check = atom("_NET_SUPPORTING_WM_CHECK");
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    Window child = None;
    if (XGetWindowProperty(d, root(), check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && count == 1 && format == 32) {
        // Format 32 data comes back from Xlib as an array of unsigned long.
        child = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data != nullptr) {
        XFree(data);
    }
    if (child == None) {
        return false;
    }
    // A window manager that died leaves the property on the root behind.
    ErrorTrap trap;
    XWindowAttributes attributes;
    // failed() syncs first, so an error from a stale window id is in before the answer is given.
    return XGetWindowAttributes(d, child, &attributes) != 0 && !trap.failed();
}

}  // namespace platform::x11
