// The cursor: its display count, the invisible cursor, and its position.
#include <X11/Xlib.h>

#include "platform/window_services.h"
#include "platform/x11_connection.h"
#include "platform/x11_windows.h"

namespace platform {

namespace {

int gDisplayCount = 0;
Cursor gInvisible = None;

// A cursor of one transparent pixel.
Cursor InvisibleCursor() {
    if (gInvisible == None) {
        Display* display = x11::display();
        Pixmap blank = XCreatePixmap(display, x11::root(), 1, 1, 1);
        GC gc = XCreateGC(display, blank, 0, nullptr);
        XSetForeground(display, gc, 0);
        XFillRectangle(display, blank, gc, 0, 0, 1, 1);
        XFreeGC(display, gc);
        XColor black{};
        gInvisible = XCreatePixmapCursor(display, blank, blank, &black, &black, 0, 0);
        XFreePixmap(display, blank);
    }
    return gInvisible;
}

}  // namespace

int ShowCursor(BOOL show) {
    bool hiddenBefore = gDisplayCount < 0;
    gDisplayCount += show != 0 ? 1 : -1;
    bool hidden = gDisplayCount < 0;
    if (hidden != hiddenBefore && x11::IsOpen()) {
        Display* display = x11::display();
        Cursor cursor = x11::ProgramCursor();
        x11::ErrorTrap trap;  // a window may have gone with a foreign parent
        for (WindowState* state : x11::AllWindows()) {
            if (state->window == None || state->gone) {
                continue;
            }
            if (cursor != None) {
                XDefineCursor(display, state->window, cursor);
            } else {
                XUndefineCursor(display, state->window);
            }
        }
    }
    return gDisplayCount;
}

BOOL GetCursorPos(POINT* point) {
    if (point == nullptr || !x11::IsOpen()) {
        return 0;
    }
    Window root = None;
    Window child = None;
    int rootX = 0;
    int rootY = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned mask = 0;
    if (XQueryPointer(x11::display(), x11::root(), &root, &child, &rootX, &rootY, &windowX,
                      &windowY, &mask) == 0) {
        return 0;  // the pointer is on another screen
    }
    point->x = rootX;
    point->y = rootY;
    return 1;
}

BOOL SetCursorPos(int x, int y) {
    if (!x11::IsOpen()) {
        return 0;
    }
    XWarpPointer(x11::display(), None, x11::root(), 0, 0, 0, 0, x, y);
    XFlush(x11::display());
    return 1;
}

namespace x11 {

Cursor ProgramCursor() {
    return gDisplayCount < 0 ? InvisibleCursor() : None;
}

}  // namespace x11
}  // namespace platform
