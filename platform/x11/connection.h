// The program's one X connection and the error handling around it.
// Internal to the layer: nothing outside platform/ (and its tests) includes it.
#pragma once

#include <X11/Xlib.h>

#include <vector>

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

// True when an EWMH window manager manages the screen.
bool WindowManagerRunning();

// A window's property as the server holds it: its type (None when the window
// has no such property or is gone), its format, and its items (8-bit items as
// bytes, 32-bit items as unsigned longs, as Xlib hands them out). At most
// `maxLongs` 32-bit units of it are read.
struct WindowProperty {
    Atom type = None;
    int format = 0;
    std::vector<unsigned char> bytes;
    std::vector<unsigned long> values;
};
WindowProperty ReadProperty(Window window, Atom name, long maxLongs, Atom type = AnyPropertyType);

// Traps the X errors that the requests made in its scope cause on the
// program's connection: they are recorded instead of reported. It notes the
// serial of the next request when it is made and claims only the errors of
// requests from there on; making and ending it costs no round trip. failed()
// waits for the server's answer to the requests made so far (a sync, unless
// a reply has already shown them all processed). An error that arrives after
// the trap has ended is still its own: it is dropped without a report.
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
    unsigned long firstSerial_ = 0;
    int errorCode_ = 0;
    friend int HandleXError(Display*, XErrorEvent*);
};

// Outside any trap a protocol error is written to stderr in one line (never a
// dump, never the end of the process); this counts those of the program's
// connection, for tests.
int UntrappedErrorCount();

}  // namespace platform::x11
