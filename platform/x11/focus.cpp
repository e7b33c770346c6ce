// The keyboard focus among the program's windows and the active form, with
// its Activate and Deactivate events.
#include "platform/x11/focus.h"

#include <utility>

#include "platform/x11/connection.h"
#include "platform/x11/windows.h"

namespace platform::x11 {

Layer::Forms& Tracked() {
    return layer().forms;
}

void FocusMayHaveMoved() {
    Tracked().focusChanged = true;
    Tracked().focusKnown = false;
}

void UpdateActivation() {
    WindowState* state = Lookup(CurrentFocus());
    if (state == nullptr || state->form == nullptr || !StateOf(*state->form).loaded) {
        // Another program's window or none: the program's active form stays.
        return;
    }
    Form* form = state->form;
    WindowState& formState = StateOf(*form);
    if (state == &formState && formState.focus != nullptr) {
        // The top-level took the focus: hand it to the chosen box.
        ApplyFocus(formState);
    }
    Form*& active = Tracked().active;
    if (form == active) {
        return;
    }
    Form* previous = std::exchange(active, form);
    if (previous != nullptr && StateOf(*previous).loaded) {
        Deliver(StateOf(*previous), WM_ACTIVATE, 0, 0);
    }
    if (active == form && formState.loaded) {
        Deliver(formState, WM_ACTIVATE, 1, 0);
    }
}

Window KnownFocus() {
    const Layer::Forms& tracked = Tracked();
    return tracked.focusChanged || !tracked.focusKnown ? None : tracked.focus;
}

Window CurrentFocus() {
    // A window that is gone cannot hold the focus, whether or not the
    // server's focus events about it have been handled yet.
    Layer::Forms& tracked = Tracked();
    if (tracked.focusKnown) {
        if (const WindowState* holder = Lookup(tracked.focus); holder != nullptr && holder->gone) {
            tracked.focusKnown = false;
        }
    }
    if (!tracked.focusKnown) {
        int revert = 0;
        XGetInputFocus(display(), &tracked.focus, &revert);
        tracked.focusKnown = true;
    }
    return tracked.focus;
}

void NoteFocus(Window window) {
    Tracked().focus = window;
    Tracked().focusKnown = true;
}

Form* ActiveForm() {
    return Tracked().active;
}

void ForgetForm(Form& form) {
    if (LayerExists() && Tracked().active == &form) {
        Tracked().active = nullptr;
    }
}

void ApplyFocus(WindowState& formState) {
    PictureBox* box = formState.focus;
    if (box == nullptr || formState.window == None || !formState.mapped) {
        return;
    }
    WindowState& boxState = StateOf(*box);
    if (boxState.window == None || boxState.gone || !box->Visible()) {
        return;
    }
    Window focus = KnownFocus();
    if (focus == boxState.window) {
        return;  // already there: the tour asks at every tick
    }
    if (focus == None) {
        int revert = 0;
        XGetInputFocus(display(), &focus, &revert);
    }
    if (const WindowState* holder = Lookup(focus); holder == nullptr || holder->form == nullptr) {
        // Another program holds the focus: the choice stands for the next
        // activation, and the focus is not taken back from it.
        return;
    }
    // The top-level is viewable; a box inside a hidden box is not, and X
    // answers BadMatch then: the record stands for the next activation.
    ErrorTrap trap;
    XSetInputFocus(display(), boxState.window, RevertToParent, CurrentTime);
    if (!trap.failed()) {
        NoteFocus(boxState.window);
    }
}

void FormMapped(WindowState& state) {
    state.mapped = true;
    if (state.form == nullptr || !state.shown) {
        return;
    }
    if (!WindowManagerRunning()) {
        // No window manager gives the focus on a bare server: take it.
        ErrorTrap trap;
        XSetInputFocus(display(), state.window, RevertToParent, CurrentTime);
    } else {
        // A window manager may not focus a new window by itself (openbox
        // does not while it starts): ask it to activate the window.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = state.window;
        event.xclient.message_type = atom("_NET_ACTIVE_WINDOW");
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1;  // a normal application asks
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display(), root(), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
    }
    if (!state.resizeReported) {
        state.resizeReported = true;
        const WindowGeometry& geometry = state.geometry();
        state.reportedWidth = geometry.width;
        state.reportedHeight = geometry.height;
        Deliver(
            state, WM_SIZE, 0,
            static_cast<LPARAM>((geometry.width & 0xFFFF) | ((geometry.height & 0xFFFF) << 16)));
    }
}

}  // namespace platform::x11
