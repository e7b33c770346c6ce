// Keys for letters that the test server's keyboard lacks.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace testsupport {

// Puts every non-ASCII character of the UTF-8 `text` on a spare key code of
// the server's keyboard map (the same symbol with and without Shift), so
// that xdotool types it as an ordinary key instead of remapping a key for
// each letter, which a client may see only after the map has changed back.
// Returns false when there are not enough spare key codes.
bool AddKeysFor(Display* display, const std::string& text);

}  // namespace testsupport
