// The keyboard focus among the program's windows and the active form.
// Internal to the layer: nothing outside platform/ (and its tests) includes it.
#pragma once

#include <X11/Xlib.h>

#include "platform/x11/layer.h"

namespace platform {

class Form;
struct WindowState;

namespace x11 {

// The active form, the focus as far as the layer knows it, and the paints
// that wait for the queue to drain.
Layer::Forms& Tracked();

// A focus event on one of the program's windows (or a form's map) says the
// focus may have moved: it is read again when next asked for, once, and the
// active form is recomputed after the turn.
void FocusMayHaveMoved();

// The form whose window last became the program's active window; null when
// none has yet or it was unloaded.
Form* ActiveForm();
// Recomputes the active form from the X input focus and raises Activate and
// Deactivate when it changes between the program's own forms.
void UpdateActivation();
// The form is being unloaded: it is no longer the active form.
void ForgetForm(Form& form);
// The form's window was mapped: report its size and, without a window
// manager, take the input focus.
void FormMapped(WindowState& state);
// Moves the X input focus to the form's chosen box when it can take it; no
// request when the layer knows the box holds it already.
void ApplyFocus(WindowState& formState);
// The window that holds the input focus as far as the events handled so far
// tell, None when unknown; NoteFocus records a focus the layer gave.
Window KnownFocus();
void NoteFocus(Window window);
// The window that holds the input focus (or PointerRoot, or None): asked of
// the server only when a focus event has come since it was last read.
Window CurrentFocus();

}  // namespace x11
}  // namespace platform
