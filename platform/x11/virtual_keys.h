// Virtual-key codes of X key presses: every key press gets one, so that a
// KeyDown event runs for every key, whatever the keyboard layout.
// Internal to the layer: nothing outside platform/ (and its tests) includes it.
// include it.
#pragma once

#include <X11/Xlib.h>

namespace platform::x11 {

// The code of a key that has none of the usual codes (a Turkish letter, a
// dead key, a key without a symbol). No key table of the program uses it.
inline constexpr int kKeyWithoutCode = 0xFF;

// The 102nd key of a 102/105-key keyboard (between left Shift and Z): its
// key code in both key code sets of X servers (evdev and xfree86).
inline constexpr unsigned kKeyCode102nd = 94;

// The usual virtual-key code of a key symbol; 0 when it has none.
int UsualVirtualKey(KeySym symbol);

// The virtual-key code of a key, from its key code and the unshifted symbols
// of the key in the active group and in the first group; never 0.
int VirtualKeyOf(unsigned keyCode, KeySym activeGroupSymbol, KeySym firstGroupSymbol);

// The virtual-key code of a key press or release.
int VirtualKeyOf(XKeyEvent& event);

}  // namespace platform::x11
