// Everything the window-system layer holds, in one object: made when the
// layer starts (platform::Initialise, or the first service that needs no
// display, such as the registry) and destroyed by platform::Terminate, after
// which the layer can start again against another server. What a form,
// picture box or timer holds of its own lives with that object; the layer
// keeps only pointers to those that are live.
// Internal to the layer: nothing outside platform/ (and its tests) includes it.
#pragma once

#include <GL/glx.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/app.h"
#include "platform/registry.h"
#include "platform/types.h"

namespace platform {

class Form;
struct Palette;
struct RenderingContext;
struct TimerState;
struct WindowState;

namespace x11 {

class ErrorTrap;
class ModalWindow;

struct Layer {
    Layer();
    ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // The program's own facts, from the command line and the kernel.
    struct Application {
        std::string command;  // the arguments after the program's name
        std::string title;    // empty: the program file's name
        std::string path;     // the running program's folder
        std::string exeName;  // and its file name
        bool taskVisible = true;
        EndHandler endHandler;  // empty: the process ends
    } app;

    // The connection to the X server.
    struct Connection {
        Display* display = nullptr;
        std::unordered_map<std::string, Atom> atoms;
        // The resource ids that the server gives this connection.
        std::optional<std::pair<XID, XID>> ownIds;  // base, mask
    } connection;

    // X errors: the traps open now (innermost first, linked through each
    // trap), the request serials [first, end) of traps that ended before the
    // server had answered them, and the errors no trap claimed.
    struct Errors {
        ErrorTrap* innermost = nullptr;
        std::vector<std::pair<unsigned long, unsigned long>> endedTraps;
        int untrapped = 0;
    } errors;

    // The program's windows and the messages between them.
    struct Windows {
        std::unordered_map<Window, WindowState*> records;  // live windows only
        std::vector<WNDPROC> procedures;  // a procedure's value is its index plus a base
        LONG defaultProcedure = 0;        // the layer's own, once registered
        int eventDepth = 0;               // messages and timer events running now
        int shiftState = 0;               // modifiers of the input event being delivered
    } windows;

    // Forms, the keyboard focus and the paints that wait for a drained queue.
    struct Forms {
        std::vector<Form*> loaded;  // in load order
        Form* active = nullptr;
        // The input focus as the layer last read or set it; a focus event
        // says it may have moved, and it is read again when next asked for.
        Window focus = None;
        bool focusKnown = false;
        bool focusChanged = false;  // activation to recompute after the turn
        std::vector<Window> pendingPaints;
    } forms;

    // Timers of the loaded forms, in the order they fire within a turn.
    struct Timers {
        std::vector<TimerState*> counting;
        std::vector<TimerState*> snapshot;  // the copy a turn walks, kept for its room
    } timers;

    // Other clients' windows that the layer has used.
    struct Foreign {
        std::unordered_set<Window> watched;  // their structure events selected
        std::unordered_set<Window> stale;    // handles that name no window for good
    } foreign;

    // Topmost forms on a server without a window manager.
    struct Topmost {
        bool watchingRoot = false;
        bool checkPending = false;
        // When a topmost form was last raised above each window of another client.
        std::unordered_map<Window, std::deque<std::chrono::steady_clock::time_point>> raisesOver;
        std::unordered_set<Window> givenWay;
    } topmost;

    // The modal windows that exist, in the order they were made.
    std::vector<ModalWindow*> modalWindows;

    // The cursor's display count and the invisible cursor.
    struct Cursors {
        int displayCount = 0;
        Cursor invisible = None;
    } cursor;

    // Text: the fonts opened so far (family, pixels, bold, italic) and the
    // screen's measured DPI (0 until read).
    struct Text {
        std::map<std::tuple<std::string, int, bool, bool>, XftFont*> fonts;
        double dpi = 0;
    } text;

    // OpenGL over GLX.
    struct Glx {
        std::optional<bool> present;                      // the server has the extension
        std::optional<std::vector<GLXFBConfig>> configs;  // pixel format n is configs[n - 1]
        std::vector<std::unique_ptr<RenderingContext>> contexts;  // so that a handle can be checked
        std::optional<XVisualInfo*> surfaceVisual;                // null: no GLX
    } glx;

    // Logical palettes, so that a handle can be checked.
    std::vector<std::unique_ptr<Palette>> palettes;

    // The registry's open keys.
    struct Registry {
        int calls = 0;
        HKEY nextHandle = 1;
        std::map<HKEY, std::map<std::string, RegistryValue>> openKeys;
    } registry;
};

// The layer's state, made at the first use.
Layer& layer();
// Whether the layer exists now: paths that run as objects go away (at the
// end of the process, or after Terminate) ask first rather than make one.
bool LayerExists();

}  // namespace x11
}  // namespace platform
