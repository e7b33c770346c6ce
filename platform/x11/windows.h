// The layer's records of the program's own X windows, and the message
// plumbing between X events, window procedures and form events.
// Internal to the layer: nothing outside platform/ (and its tests) includes it.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <vector>

#include "platform/forms.h"
#include "platform/types.h"

namespace platform {

// Place and size in pixels: for a picture box the outer size with its
// border, relative to its container; for a form the client area.
struct WindowGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The X state of one form or picture box. It lives as long as its container;
// the window exists between Load and Unload.
struct WindowState {
    Container* container = nullptr;
    Form* form = nullptr;       // the form that holds the window (itself for a form)
    PictureBox* box = nullptr;  // null for a form's own window
    Window window = None;
    LONG procedure = 0;  // the procedure slot
    bool gone = false;   // destroyed by another client (a foreign parent went)
    bool mapped = false;

    int border = 0;

    Visual* visual = nullptr;
    int depth = 0;
    Colormap colormap = None;
    bool ownColormap = false;
    Pixmap background = None;  // the box's picture on its background colour
    bool backgroundStale = true;
    HDC dc = nullptr;
    bool paintPending = false;

    // Forms only.
    bool loaded = false;
    bool shown = false;
    bool resizeReported = false;
    int reportedWidth = -1;
    int reportedHeight = -1;
    bool topmost = false;
    PictureBox* focus = nullptr;  // the box that SetFocus chose last

    const WindowGeometry& geometry() const { return geometry_; }
    // The one way the record's place and size change. It changes the record
    // only: the caller asks the server to match, or the server told it.
    void SetGeometry(const WindowGeometry& geometry);
    // Whether a place and size were given (forms: else taken from the
    // settings at Load).
    bool geometrySet() const { return geometrySet_; }

private:
    WindowGeometry geometry_;
    bool geometrySet_ = false;
};

// The form that a container belongs to (itself for a form).
Form* FormOf(Container& container);

// The record of a form's or picture box's window.
WindowState& StateOf(const Container& container);
// The layer's state of a timer.
TimerState& StateOf(const Timer& timer);

namespace x11 {

// The live record of one of the program's windows; null for any other window.
WindowState* Lookup(Window window);
void Register(WindowState& state);
void Unregister(WindowState& state);
// Every live record, in no particular order.
std::vector<WindowState*> AllWindows();

// The layer's own window procedure, as a registered value.
LONG DefaultProcedure();

// Calls the window's procedure slot. Counts as a running event: no timer
// fires until it returns.
LRESULT Deliver(WindowState& state, UINT msg, WPARAM wParam, LPARAM lParam);
// Runs a timer event: no other timer fires until it returns.
void RunAsEvent(const std::function<void()>& event);
// True while a message or a timer event runs.
bool EventRunning();

// The modifier keys (Shift 1, Ctrl 2, Alt 4) of the input event being
// delivered, as form events report them.
int ShiftState();
void SetShiftState(int shift);

// Adds or removes up to two _NET_WM_STATE atoms of a mapped window through
// the window manager.
void ChangeNetWmState(Window window, bool add, Atom first, Atom second);

// The cursor that the program's windows show: None (the parent's) or the
// invisible one while the display count is below 0.
Cursor ProgramCursor();

// The loaded forms, in load order.
std::vector<Form*> LoadedForms();
// The same list as the layer keeps it: Load adds a form and the end of its
// windows takes it out.
std::vector<Form*>& LoadedList();
// Whether any form is loaded; the loop asks at every turn, without a copy.
bool AnyFormLoaded();
// Paints the layer's part of a window: its labels (the server draws the
// background and the picture).
void PaintLabels(WindowState& state);

// Timers. A loaded form's timers are in the layer's list from its load (in
// stored order) to its unload; they start counting when its Load event
// returns.
void EnlistTimersOf(Container& container);
void ArmTimersOf(Form& form);
void DisarmTimersOf(Form& form);

// The form's windows go without events, as at the end of the process: the
// form is no longer loaded and its timers stop.
void DiscardWindows(Form& form);

}  // namespace x11
}  // namespace platform
