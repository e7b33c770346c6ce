// Making, placing and freeing the X windows of forms and picture boxes.
// Internal to the layer: nothing outside platform/ (and its tests) includes it.
#pragma once

#include "platform/forms.h"

namespace platform {

struct WindowState;

namespace x11 {

// The form's own window, with the properties a window manager reads, at the
// form's place and size; not mapped.
void CreateFormWindow(Form& form);

// Children in stored order, an earlier sibling above a later one: X stacks a
// new window on top of its siblings, so they are made from the last to the first.
void CreateChildren(Container& container, WindowState& state, Form& form);

// Frees a window and what the layer holds for it. Errors are trapped by the
// caller: a window may already be gone with a foreign parent.
void DestroyWindowOf(WindowState& state);

// Frees the form's windows, its boxes' first, and ends its time as a loaded
// form: its focus, its place among the active and loaded forms, its timers.
void DestroyFormWindows(Form& form);

// The form's size and place from its settings, before its window exists.
void InitialGeometry(Form& form);

// A full-screen form covers the screen; one that asks to be centred is.
void CentreIfAsked(Form& form);

// Places a form's window after a change of its place or size.
void ApplyFormGeometry(Form& form);

// Places a box's window after a change of its place or size.
void ApplyBoxGeometry(WindowState& state);

}  // namespace x11
}  // namespace platform
