// Handles of other clients' windows. The X server hands a disconnected
// client's ids to the next client that connects, so a number alone does not
// say which window it names: each handle stands for the window it named when
// the layer first used it, and the layer watches that window's end.
#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <unordered_set>

#include "platform/window_services.h"
#include "platform/x11/connection.h"
#include "platform/x11/foreign.h"
#include "platform/x11/layer.h"
#include "platform/x11/windows.h"

namespace platform {

namespace {

// A stale number from outside that lies ahead in the program's own range is
// kept from its windows by taking every id up to it; the program never
// makes this many resources, so a number further ahead cannot come round.
constexpr int kMaxSkippedIds = 1 << 16;

// Other clients' windows whose structure events the layer selected.
std::unordered_set<Window>& Watched() {
    return x11::layer().foreign.watched;
}

// Handles that name no window for good.
std::unordered_set<Window>& Stale() {
    return x11::layer().foreign.stale;
}

void MarkStale(Window window) {
    Stale().insert(window);
    Watched().erase(window);
}

void NoteDestroyed(Window window) {
    if (Watched().count(window) != 0) {
        MarkStale(window);
    }
}

// Looks at every queued event and takes none: the end of a watched window
// counts from the moment the server reported it, before the loop hands the
// event out. (A predicate of XCheckIfEvent may not call Xlib.)
Bool NoteQueuedDestroy(Display*, XEvent* event, XPointer) {
    if (event->type == DestroyNotify) {
        NoteDestroyed(event->xdestroywindow.window);
    }
    return False;
}

// Takes the connection's ids up to `id` (they come in increasing order), so
// that no window of the program ever bears it. Xlib holds the next id of
// XCB's ready (it fetches it under the display lock, or after a request),
// so that one goes first; a request then lets Xlib fetch a fresh one.
void SkipOwnId(XID id) {
    Display* display = x11::display();
    XLockDisplay(display);
    XID taken = XAllocID(display);
    XUnlockDisplay(display);
    xcb_connection_t* connection = XGetXCBConnection(display);
    for (int i = 0; i < kMaxSkippedIds && taken < id; ++i) {
        taken = xcb_generate_id(connection);
    }
    XNoOp(display);
}

}  // namespace

void MarkHandleFromOutside(HWND hwnd) {
    if (!x11::IsOpen() || hwnd == 0) {
        return;
    }
    const Window window = hwnd;
    if (x11::IsOwnId(window)) {
        // The program did not exist when this number was written: the window
        // went with its client, and the server gave that range to the program.
        MarkStale(window);
        SkipOwnId(window);
        return;
    }
    // The first use: from now on the handle stands for the window it names now.
    x11::HandleNamesNoWindow(window);
}

namespace x11 {

bool IsOwnId(XID id) {
    auto& ids = layer().connection.ownIds;
    if (!ids) {
        const xcb_setup_t* setup = xcb_get_setup(XGetXCBConnection(display()));
        ids.emplace(setup->resource_id_base, setup->resource_id_mask);
    }
    const auto [base, mask] = *ids;
    return id != 0 && (id & ~mask) == base;
}

bool HandleNamesNoWindow(Window window) {
    if (window == None || Stale().count(window) != 0) {
        return true;
    }
    // The program's own windows and the root answer for themselves.
    if (Lookup(window) != nullptr || window == root() || IsOwnId(window)) {
        return false;
    }
    Display* d = display();
    if (Watched().count(window) == 0) {
        ErrorTrap trap;
        XSelectInput(d, window, StructureNotifyMask);
        if (trap.failed()) {
            MarkStale(window);  // no window bore the number at its first use
            return true;
        }
        Watched().insert(window);
        return false;
    }
    // Everything the server sent before now is in the queue.
    XSync(d, False);
    XEvent unused;
    XCheckIfEvent(d, &unused, NoteQueuedDestroy, nullptr);
    return Stale().count(window) != 0;
}

void WatchOtherClients(const XEvent& event) {
    if (event.type == DestroyNotify) {
        NoteDestroyed(event.xdestroywindow.window);
    }
    if (event.xany.window == root()) {
        NoteStackingChange(event);
    }
}

}  // namespace x11
}  // namespace platform
