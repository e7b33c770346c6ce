// Making, placing and freeing the X windows of forms and picture boxes.
#include "platform/x11/window_creation.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/x11/backgrounds.h"
#include "platform/x11/connection.h"
#include "platform/x11/focus.h"
#include "platform/x11/geometry.h"
#include "platform/x11/glx.h"
#include "platform/x11/window_properties.h"
#include "platform/x11/windows.h"

namespace platform::x11 {

namespace {

// Every window of the program reports what the form runtime turns into events.
constexpr long kEventMask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                            ButtonReleaseMask | PointerMotionMask | StructureNotifyMask |
                            FocusChangeMask;

// Creates a picture box's window as a child of `parent.window`, so the parent's window must
// already exist. The box takes the parent's visual, depth and colormap unless it asks for an
// OpenGL surface and a visual for one is found.
void CreateBoxWindow(PictureBox& box, WindowState& parent, Form& form) {
    Display* display = x11::display();
    WindowState& state = StateOf(box);
    const PictureBoxSettings& settings = box.Settings();
    ScaleMode mode = parent.container->Scale();
    state.form = &form;
    state.box = &box;
    // Settings are in the parent container's scale mode. Horizontal values convert with TppX() and
    // vertical ones with TppY().
    state.SetGeometry({.x = ToPixels(settings.left, mode, TppX()),
                       .y = ToPixels(settings.top, mode, TppY()),
                       .width = ToPixels(settings.width, mode, TppX()),
                       .height = ToPixels(settings.height, mode, TppY())});
    state.border = settings.border ? 1 : 0;
    state.visual = parent.visual;
    state.depth = parent.depth;
    state.colormap = parent.colormap;
    // The parent's colormap is only shared here, so DestroyWindowOf must not free it; only the
    // OpenGL branch below sets this true.
    state.ownColormap = false;
    // When OpenGLSurfaceVisual() returns null, the box keeps the parent's visual and is created as
    // an ordinary box, apart from the background pixmap of None below.
    if (settings.openGLSurface) {
        if (XVisualInfo* info = OpenGLSurfaceVisual()) {
            state.visual = info->visual;
            state.depth = info->depth;
            // A window whose visual differs from its parent's needs a colormap of that visual, or
            // XCreateWindow fails with BadMatch. This one is made on the root and freed in
            // DestroyWindowOf.
            state.colormap = XCreateColormap(display, root(), info->visual, AllocNone);
            state.ownColormap = true;
        }
    }
    XSetWindowAttributes attributes{};
    // Colormap and border pixel are always given explicitly: copying them from a parent of another
    // visual or depth would not match when the OpenGL visual is used.
    unsigned long mask = CWEventMask | CWBorderPixel | CWColormap | CWCursor;
    attributes.event_mask = kEventMask;
    attributes.border_pixel = PixelOf(state.visual, state.colormap, kBlack);
    attributes.colormap = state.colormap;
    attributes.cursor = ProgramCursor();
    if (settings.openGLSurface) {
        // OpenGL owns every pixel: the server never clears it.
        attributes.background_pixmap = None;
        mask |= CWBackPixmap;
    } else {
        attributes.background_pixel = PixelOf(state.visual, state.colormap, settings.backColor);
        mask |= CWBackPixel;
    }
    // X rejects a width or height of 0, so a box whose inner size comes out as 0 or less is made 1
    // pixel wide or high.
    state.window = XCreateWindow(display, parent.window, state.geometry().x, state.geometry().y,
                                 static_cast<unsigned>(std::max(1, InnerWidth(state))),
                                 static_cast<unsigned>(std::max(1, InnerHeight(state))),
                                 static_cast<unsigned>(state.border), state.depth, InputOutput,
                                 state.visual, mask, &attributes);
    state.procedure = DefaultProcedure();
    state.gone = false;
    state.mapped = false;
    // Marks the background as not yet built, so the first UpdateBackground builds it.
    state.backgroundStale = true;
    Register(state);
    // A hidden box gets its window but stays unmapped, and its background stays stale until it is
    // built later.
    if (settings.visible) {
        UpdateBackground(state);
        XMapWindow(display, state.window);
    }
}

// The boxes of a container and their descendants, parents before children.
void CollectBoxes(Container& container, std::vector<PictureBox*>& boxes) {
    // Depth first, each box before its own boxes, so reversing the list puts every child before
    // its parent.
    for (Control* control : container.Controls()) {
        if (auto* box = dynamic_cast<PictureBox*>(control)) {
            boxes.push_back(box);
            CollectBoxes(*box, boxes);
        }
    }
}

}  // namespace

void ApplyBoxGeometry(WindowState& state) {
    // No window yet, or the server has already destroyed it: nothing to move.
    if (state.window == None || state.gone) {
        return;
    }
    const WindowGeometry& geometry = state.geometry();
    XMoveResizeWindow(display(), state.window, geometry.x, geometry.y,
                      static_cast<unsigned>(std::max(1, InnerWidth(state))),
                      static_cast<unsigned>(std::max(1, InnerHeight(state))));
    // Only a box with a background pixmap or a picture needs its background rebuilt for the new
    // size. XClearArea with a size of 0, 0 covers the whole window, and True makes the server send
    // Expose so the box repaints.
    if (state.background != None || state.box->Settings().picture != nullptr) {
        state.backgroundStale = true;
        if (state.box->Settings().visible) {
            UpdateBackground(state);
            XClearArea(display(), state.window, 0, 0, 0, 0, True);
        }
    }
}

void CreateChildren(Container& container, WindowState& state, Form& form) {
    const auto& controls = container.Controls();
    // Direct boxes are created in reverse list order. Each new window goes on top of its siblings,
    // so the first control in the list ends up on top.
    for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
        if (auto* box = dynamic_cast<PictureBox*>(*it)) {
            CreateBoxWindow(*box, state, form);
        }
    }
    // Grandchildren come only after every direct box has a window, because CreateBoxWindow needs
    // the parent's window.
    for (Control* control : controls) {
        if (auto* box = dynamic_cast<PictureBox*>(control)) {
            CreateChildren(*box, StateOf(*box), form);
        }
    }
}

void DestroyWindowOf(WindowState& state) {
    if (state.window == None) {
        return;
    }
    Display* display = x11::display();
    // The device context goes first, while the window it draws on still exists.
    if (state.dc != nullptr) {
        DeleteDeviceContext(state.dc);
        state.dc = nullptr;
    }
    Unregister(state);
    // A window marked gone was already destroyed on the server, so it is only forgotten here.
    if (!state.gone) {
        XDestroyWindow(display, state.window);
    }
    if (state.background != None) {
        XFreePixmap(display, state.background);
        state.background = None;
    }
    if (state.ownColormap) {
        XFreeColormap(display, state.colormap);
        state.ownColormap = false;
    }
    state.colormap = None;
    // The state returns to having no window, so a second call returns at once.
    state.window = None;
    state.gone = false;
    state.mapped = false;
    state.paintPending = false;
}

void DestroyFormWindows(Form& form) {
    WindowState& state = StateOf(form);
    // With no connection only the bookkeeping below is reset. The ErrorTrap keeps errors from
    // windows that are already gone from stopping the loop.
    if (IsOpen()) {
        std::vector<PictureBox*> boxes;
        CollectBoxes(form, boxes);
        ErrorTrap trap;
        // Children first: a box moved into a foreign window does not go with the form.
        for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
            DestroyWindowOf(StateOf(**it));
        }
        DestroyWindowOf(state);
        XFlush(display());
    }
    state.loaded = false;
    state.shown = false;
    state.resizeReported = false;
    // -1 matches no real size, so the next size seen is not taken as already reported.
    state.reportedWidth = state.reportedHeight = -1;
    state.focus = nullptr;
    std::erase(LoadedList(), &form);
    ForgetForm(form);
    DisarmTimersOf(form);
}

void ApplyFormGeometry(Form& form) {
    WindowState& state = StateOf(form);
    if (state.window == None) {
        return;
    }
    const WindowGeometry& geometry = state.geometry();
    XMoveResizeWindow(display(), state.window, geometry.x, geometry.y,
                      static_cast<unsigned>(std::max(1, geometry.width)),
                      static_cast<unsigned>(std::max(1, geometry.height)));
    // Size hints are rewritten only for borderStyle 1 or a placed form; others keep the hints they
    // were created with.
    if (form.Settings().borderStyle == 1 || IsPlaced(form.Settings())) {
        SetNormalHints(state, form.Settings(), IsPlaced(form.Settings()));
    }
}

void InitialGeometry(Form& form) {
    WindowState& state = StateOf(form);
    // Only the first call sets a geometry; later ones keep whatever was set since.
    if (state.geometrySet()) {
        return;
    }
    const FormSettings& settings = form.Settings();
    state.SetGeometry({.x = 0,
                       .y = 0,
                       .width = static_cast<int>(std::lround(settings.clientWidth / TppX())),
                       .height = static_cast<int>(std::lround(settings.clientHeight / TppY()))});
}

void CentreIfAsked(Form& form) {
    WindowState& state = StateOf(form);
    // Full screen wins over centring and takes the whole screen at 0, 0.
    if (IsFullScreen(form.Settings())) {
        state.SetGeometry(
            {.x = 0, .y = 0, .width = ScreenWidthPixels(), .height = ScreenHeightPixels()});
    } else if (form.Settings().startUpPosition == 2) {
        WindowGeometry geometry = state.geometry();
        // Integer centring: a 320-pixel form on a 1920-pixel screen gets x = 800. A form larger
        // than the screen gets a negative position.
        geometry.x = (ScreenWidthPixels() - std::max(1, geometry.width)) / 2;
        geometry.y = (ScreenHeightPixels() - std::max(1, geometry.height)) / 2;
        state.SetGeometry(geometry);
    }
}

void CreateFormWindow(Form& form) {
    Display* display = x11::display();
    WindowState& state = StateOf(form);
    const FormSettings& settings = form.Settings();
    InitialGeometry(form);
    // Centring is done before XCreateWindow, so the window is created at its final place.
    if (settings.startUpPosition == 2) {
        CentreIfAsked(form);
    }
    state.form = &form;
    state.box = nullptr;
    state.border = 0;
    // A form is a top-level window on the screen's default visual and colormap; CopyFromParent
    // below takes the same ones from the root.
    state.visual = DefaultVisual(display, screen());
    state.depth = DefaultDepth(display, screen());
    state.colormap = DefaultColormap(display, screen());
    state.ownColormap = false;

    XSetWindowAttributes attributes{};
    attributes.event_mask = kEventMask;
    attributes.background_pixel = PixelOf(state.visual, state.colormap, settings.backColor);
    attributes.cursor = ProgramCursor();
    // NorthWestGravity keeps the window's contents at the top-left on resize instead of the server
    // discarding them.
    attributes.bit_gravity = NorthWestGravity;
    const WindowGeometry& geometry = state.geometry();
    Window window = XCreateWindow(
        display, root(), geometry.x, geometry.y, static_cast<unsigned>(std::max(1, geometry.width)),
        static_cast<unsigned>(std::max(1, geometry.height)), 0, CopyFromParent, InputOutput,
        CopyFromParent, CWEventMask | CWBackPixel | CWCursor | CWBitGravity, &attributes);
    state.window = window;
    state.procedure = DefaultProcedure();
    state.gone = false;
    state.mapped = false;

    SetTitle(window, settings.caption);
    // An empty executable name falls back to a fixed name, and an empty title falls back to that
    // name for the class.
    std::string name = App::EXEName().empty() ? std::string("quindral") : App::EXEName();
    std::string className = App::Title().empty() ? name : App::Title();
    // XClassHint holds char pointers into these strings, which stay alive until XSetClassHint has
    // copied them.
    XClassHint classHint{name.data(), className.data()};
    XSetClassHint(display, window, &classHint);
    Atom deleteWindow = atom("WM_DELETE_WINDOW");
    // With WM_DELETE_WINDOW, a window manager sends a close message instead of ending the
    // connection.
    XSetWMProtocols(display, window, &deleteWindow, 1);
    XWMHints* wmHints = XAllocWMHints();
    wmHints->flags = InputHint | StateHint;
    wmHints->input = True;
    wmHints->initial_state = NormalState;
    XSetWMHints(display, window, wmHints);
    XFree(wmHints);
    SetCardinals(window, "_NET_WM_PID", XA_CARDINAL, {static_cast<long>(getpid())});
    SetCardinals(window, "_NET_WM_WINDOW_TYPE", XA_ATOM,
                 {static_cast<long>(atom("_NET_WM_WINDOW_TYPE_NORMAL"))});
    SetMotifHints(window, settings);
    SetNormalHints(state, settings, IsPlaced(settings));
    SetIcon(window, settings.icon);
    // Registered last, after its properties are set, so lookups find a complete state.
    Register(state);
}

}  // namespace platform::x11
