// The program's one X connection and the error handling around it.
// Internal to the layer: only files in this folder include it.
#pragma once

#include <X11/Xlib.h>

namespace platform::x11 {

// Opens the display named by $DISPLAY (once) and installs the layer's error
// handlers. False when no display can be opened.
bool Open();
// True once Open has succeeded.
bool IsOpen();

Display* display();
int screen();
Window root();

// The atom of a name, interned once and cached.
Atom atom(const char* name);

// Traps the X errors that the calls inside its scope cause on the program's
// connection: they are recorded instead of reported. failed() syncs with the
// server first, so it sees every error of the calls made so far.
class ErrorTrap {
public:
    ErrorTrap();
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    bool failed();
    int errorCode();

private:
    ErrorTrap* outer_;
    int errorCode_ = 0;
    friend int HandleXError(Display*, XErrorEvent*);
};

// Outside any trap a protocol error is written to stderr in one line (never a
// dump, never the end of the process); this counts them, for tests.
int UntrappedErrorCount();

}  // namespace platform::x11
