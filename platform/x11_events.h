// Turning X events into messages: the entry points of the message loop.
// Internal to the layer: only files in this folder include it.
#pragma once

#include <X11/Xlib.h>

namespace platform::x11 {

// Hands every event that has arrived so far to the window procedures, then
// one paint per exposed window, then the change of the active form.
void DispatchPendingEvents();

// Turns one X event into the message of the window it concerns.
void HandleEvent(XEvent& event);

}  // namespace platform::x11
