// The cursor as the server shows it at the pointer, read through XFIXES.
#pragma once

#include <X11/Xlib.h>

namespace testsupport {

// True when the cursor at the pointer is fully transparent; false also when
// the server does not say which cursor it shows.
bool CursorIsInvisible(Display* display);

}  // namespace testsupport
