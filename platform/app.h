// The application: start-up of the layer, the message loop, the command
// line, the screen, message boxes and the end of the program.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Opens the X display named by $DISPLAY and installs the layer's error
// handlers. The command line is the arguments after the program's name
// joined with single blanks. Returns false after a clear message on stderr
// when there is no display.
bool Initialise(int argc, char** argv);

// Runs the message loop until no form is loaded. Returns the exit status.
int Run();

// Ends the layer: the windows of forms still loaded go without events (the
// forms are no longer loaded), the OpenGL contexts, palettes, fonts and
// cursor are freed, the connection is closed and the layer forgets all it
// held: the command line, the title, the end handler, the cursor's display
// count, open registry keys and every handle it gave. Initialise may then
// start it again, against the same or another server.
void Terminate();

namespace App {
// The command line (the arguments after the program's name).
const std::string& Command();
// The application's title.
const std::string& Title();
void SetTitle(std::string title);
// False leaves the program's windows out of the task list and pager.
void SetTaskVisible(bool visible);
bool TaskVisible();
// The running program's folder, and its file name without the extension
// of program files. That extension is empty here, so the name is the whole
// file name (a program file quindral-1.0 is named quindral-1.0), and
// Path() + kPathSeparator + EXEName() + kProgramFileExtension is the
// running program's own file.
std::string Path();
std::string EXEName();
}  // namespace App

// The separator between a folder and a name in a path.
inline constexpr const char* kPathSeparator = "/";
// What ends the name of a program file: nothing on this system.
inline constexpr const char* kProgramFileExtension = "";

namespace Screen {
// The screen's size in twips.
double Width();
double Height();
// Twips in one pixel, a whole number: 1440 / the measured DPI, rounded to
// the nearest whole number (a half to the even one); the DPI from the
// Xft.dpi resource when set and else from the screen's size in millimetres.
// Every conversion between twips and pixels uses it.
double TwipsPerPixelX();
double TwipsPerPixelY();
}  // namespace Screen

// A modal box with the title, the text and an OK button, and the stop icon
// for MB_ICONSTOP. Returns IDOK on Enter, Space, Escape, a click on OK or a
// close request. While it is up no timer fires, and the program's other
// windows are only repainted, resized or noted as gone: their input and close
// requests wait until it is closed. The text also goes to stderr.
int MsgBox(std::string_view prompt, int buttons, std::string_view title);

// Ends the program at once: no further event runs and no Unload or
// Terminate event comes. Flushes the X connection, then exits with `status`.
[[noreturn]] void End(int status = 0);

// Tests replace the end of the program. A replacement must not return to its
// caller (it may throw); returns the handler it replaced (empty for the
// default).
using EndHandler = std::function<void(int status)>;
EndHandler SetEndHandler(EndHandler handler);

// The platform's run-time error report for an error that nothing caught:
// the message on stderr, then End with a non-zero status. Shows no window.
[[noreturn]] void ReportRuntimeError(std::string_view message);

}  // namespace platform
