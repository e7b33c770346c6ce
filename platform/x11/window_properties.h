// The properties that tell a window manager how to show a form's window.
// Internal to the layer: nothing outside platform/ (and its tests) includes it.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "platform/forms.h"

namespace platform {

struct WindowState;

namespace x11 {

// The caption as the window's and its icon's name, in Latin-1 where it can be.
void SetTitle(Window window, const std::string& caption);

// A property of 32-bit values.
void SetCardinals(Window window, const char* name, Atom type, const std::vector<long>& values);

// The icon as _NET_WM_ICON; nothing for no picture.
void SetIcon(Window window, const Picture* icon);

// Decorations and functions of the frame for the border style.
void SetMotifHints(Window window, const FormSettings& settings);

// Place and size hints: a fixed single border cannot be resized; a centred
// window asks to keep its place.
void SetNormalHints(const WindowState& state, const FormSettings& settings, bool placed);

// A borderless maximized form covers the screen.
bool IsFullScreen(const FormSettings& settings);

// Whether the form asks for its place: centred or full screen.
bool IsPlaced(const FormSettings& settings);

// The form's _NET_WM_STATE atoms for its settings.
std::vector<long> NetWmState(const WindowState& state, const FormSettings& settings);

}  // namespace x11
}  // namespace platform
