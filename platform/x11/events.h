// Turning X events into messages: the entry points of the message loop.
// Internal to the layer: nothing outside platform/ (and its tests) includes it.
#pragma once

#include <X11/Xlib.h>

namespace platform::x11 {

// Hands every event that has arrived so far to the window procedures, then
// one paint per exposed window, then the change of the active form.
void DispatchPendingEvents();

// Turns one X event into the message of the window it concerns; an event of
// a modal window goes to that window.
void HandleEvent(XEvent& event);

// Whether the modal loop leaves the event queued for the main loop: while a
// modal window is up, the other windows get only their exposures, size
// changes and destruction; their input, close requests and the rest wait.
bool HeldWhileModal(const XEvent& event);

// One paint for each window exposed since the last.
void DeliverPendingPaints();

}  // namespace platform::x11
