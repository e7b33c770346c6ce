// Other clients' windows behind the program's handles, and the stacking of
// the program's topmost windows among them.
// Internal to the layer: nothing outside platform/ (and its tests) includes it.
#pragma once

#include <X11/Xlib.h>

namespace platform::x11 {

// True when the server gave `id` to this connection: it lies in the
// connection's own resource-id range, so no other client made it.
bool IsOwnId(XID id);

// True when `window` names no window for the layer's services: another
// client's window that the layer has seen destroyed since it first used the
// handle (or that did not exist then), or a number from outside the program
// that lies in the program's own range. Such a handle names no window from
// then on, whatever the server later gives that number. The first use of
// another client's window selects its structure events, so that its end is
// seen.
bool HandleNamesNoWindow(Window window);

// Every event passes here before the window procedures see it: the end of a
// watched window, and changes of the stacking on the root.
void WatchOtherClients(const XEvent& event);

// A root child was mapped, restacked or destroyed (seen on the root).
void NoteStackingChange(const XEvent& event);

// A form became topmost on a server without a window manager: from now on the
// layer keeps the topmost forms above the windows that other clients map or
// raise later.
void KeepAboveOtherClients();

// After each turn's events: raises the program's topmost forms again where
// another client's window came above them. Never above the program's own
// boxes and dialogs; a window that keeps coming back above is given way to.
void RestackTopmostForms();

}  // namespace platform::x11
