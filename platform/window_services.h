// Window-system services by the names the program calls them.
//
// Every function works on X window ids. A handle may name a window of another
// process, or one that has just gone: the call then reports failure the way
// its caller expects (0, FALSE or an empty rectangle) and never raises an X
// error dump or ends the process.
#pragma once

#include <string_view>

#include "platform/types.h"

namespace platform {

// Registers a window procedure and returns the non-zero value that stands for
// it in SetWindowLongA and CallWindowProcA. The same function always gives
// the same value.
LONG AddressOf(WNDPROC proc);

// Replaces the window procedure of one of the program's own windows at once
// and returns the value it replaced; 0 when the window is not the program's
// own or the index is not GWL_WNDPROC.
LONG SetWindowLongA(HWND hwnd, int index, LONG newValue);

// Calls the procedure that `proc` stands for and returns its result; 0 when
// `proc` stands for none.
LRESULT CallWindowProcA(LONG proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Delivers a message to a window of the program through its procedure slot,
// as the layer does for X events, and returns the procedure's result.
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// HWND_TOPMOST with SWP_NOMOVE | SWP_NOSIZE keeps the window above every window
// that is not topmost, also those that other clients map or raise later (the
// window manager keeps it there, or the layer on a bare server); the
// program's own message boxes and dialogs stay above it. SWP_SHOWWINDOW maps
// it. Returns FALSE on failure.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);

// Re-parents `child` into `newParent`, keeping its position relative to the
// new parent. Returns the previous parent, or 0 when either window is gone.
HWND SetParent(HWND child, HWND newParent);

// The window's size in pixels with left and top 0. Returns FALSE and leaves
// `rect` all zero when the window does not exist.
BOOL GetClientRect(HWND hwnd, RECT* rect);

// Non-zero while `hwnd` names an existing window: the window that the handle
// named when the program first used it (another client's window that has
// been destroyed answers 0 for good, whatever the number names later).
BOOL IsWindow(HWND hwnd);

// Tells the layer that `hwnd` came from outside the program (its command
// line): another program wrote it before this one started. From now on the
// handle stands for the window that bears the number now; a number in the
// program's own id range cannot be such a window (its program has gone) and
// names no window at all, and no window of the program ever bears it.
void MarkHandleFromOutside(HWND hwnd);

// The top-level window of any client whose title equals `title` exactly,
// mapped or not, also inside a window manager's frames; 0 when none.
// The class name is not supported and must be null.
HWND FindWindowA(const char* className, const char* title);

// The program's top-level window that holds the input focus (on itself or on
// one of its descendants); 0 when the focus is elsewhere or nowhere.
HWND GetActiveWindow();

// Adds 1 (show) or subtracts 1 (hide) from the cursor's display count and
// returns the new count. While the count is below 0 every window of the
// program shows an invisible cursor. The count is 0 at start.
int ShowCursor(BOOL show);

// The cursor position in screen pixels. FALSE when it cannot be read.
BOOL GetCursorPos(POINT* point);

// Moves the cursor to screen pixel (x, y) at once.
BOOL SetCursorPos(int x, int y);

}  // namespace platform
