// The cursor: its display count, the invisible cursor, and its position.
#include <X11/Xlib.h>

#include "platform/window_services.h"
#include "platform/x11/connection.h"
#include "platform/x11/layer.h"
#include "platform/x11/windows.h"

namespace platform {

namespace {

// A cursor of one transparent pixel.
Cursor InvisibleCursor() {
    // The cursor is made on first need and kept in the layer, so later calls return the same
    // cursor.
    Cursor& invisible = x11::layer().cursor.invisible;
    if (invisible == None) {
        Display* display = x11::display();
        // A 1x1 bitmap of depth 1, cleared to 0, serves as both the image and the mask. A mask bit
        // of 0 leaves the pixel undrawn, so the cursor shows nothing.
        Pixmap blank = XCreatePixmap(display, x11::root(), 1, 1, 1);
        GC gc = XCreateGC(display, blank, 0, nullptr);
        XSetForeground(display, gc, 0);
        XFillRectangle(display, blank, gc, 0, 0, 1, 1);
        XFreeGC(display, gc);
        XColor black{};
        invisible = XCreatePixmapCursor(display, blank, blank, &black, &black, 0, 0);
        // The cursor keeps its own copy of the image, so the pixmap can be freed at once.
        XFreePixmap(display, blank);
    }
    return invisible;
}

}  // namespace

int ShowCursor(BOOL show) {
    int& count = x11::layer().cursor.displayCount;
    // The cursor is hidden while the count is below zero. Example: from 0, two hides give -1 and
    // then -2; a show gives -1, still hidden, and a second show gives 0, when the cursor
    // reappears.
    bool hiddenBefore = count < 0;
    count += show != 0 ? 1 : -1;
    bool hidden = count < 0;
    // The count always changes, but windows are updated only when the hidden state flips and a
    // display is open.
    if (hidden != hiddenBefore && x11::IsOpen()) {
        Display* display = x11::display();
        Cursor cursor = x11::ProgramCursor();
        x11::ErrorTrap trap;  // a window may have gone with a foreign parent
        for (WindowState* state : x11::AllWindows()) {
            if (state->window == None || state->gone) {
                continue;
            }
            // None means no cursor of the program's own, so undefining the cursor lets the window
            // take its parent's pointer again.
            if (cursor != None) {
                XDefineCursor(display, state->window, cursor);
            } else {
                XUndefineCursor(display, state->window);
            }
        }
    }
    return count;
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
    // The position is relative to the root window, which covers the whole screen.
    point->x = rootX;
    point->y = rootY;
    return 1;
}

BOOL SetCursorPos(int x, int y) {
    if (!x11::IsOpen()) {
        return 0;
    }
    // Moves the pointer to x, y on the root window. No reply is awaited, so the flush sends the
    // request at once.
    XWarpPointer(x11::display(), None, x11::root(), 0, 0, 0, 0, x, y);
    XFlush(x11::display());
    return 1;
}

namespace x11 {

Cursor ProgramCursor() {
    // Gives None while the count is 0 or above, so the windows keep their normal pointer.
    return layer().cursor.displayCount < 0 ? InvisibleCursor() : None;
}

}  // namespace x11
}  // namespace platform
