// The layer's modal windows: window, hints, colours, focus and the modal loop.
#include "platform/x11/modal_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/x11/connection.h"
#include "platform/x11/events.h"
#include "platform/x11/focus.h"
#include "platform/x11/layer.h"
#include "platform/x11/windows.h"

namespace platform::x11 {

namespace {

constexpr std::uint32_t kButtonFace = 0xE1E1E1;
constexpr std::uint32_t kButtonPressed = 0xCCE4F7;

// The modal windows that exist, in the order they were made.
std::vector<ModalWindow*>& ModalWindows() {
    return layer().modalWindows;
}

// The events that the modal loop serves now; the others stay queued, in
// their order, for the main loop.
Bool Served(Display*, XEvent* event, XPointer) {
    return HeldWhileModal(*event) ? False : True;
}

Bool OfWindow(Display*, XEvent* event, XPointer window) {
    return event->xany.window == *reinterpret_cast<Window*>(window) ? True : False;
}

void SetUtf8Property(Window window, const char* name, std::string_view value) {
    XChangeProperty(display(), window, atom(name), atom("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value.data()),
                    static_cast<int>(value.size()));
}

void SetAtomProperty(Window window, const char* name, Atom value) {
    XChangeProperty(display(), window, atom(name), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
}

}  // namespace

ModalWindow* FindModalWindow(Window window) {
    for (ModalWindow* modal : ModalWindows()) {
        if (modal->window() == window && window != None) {
            return modal;
        }
    }
    return nullptr;
}

ModalWindow* TopModalWindow() {
    return ModalWindows().empty() ? nullptr : ModalWindows().back();
}

void ModalWindow::Create(std::string_view title, int width, int height, Window owner) {
    Display* dpy = display();
    int screen = x11::screen();
    colormap_ = DefaultColormap(dpy, screen);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = Pixel(kDialogBackground);
    attributes.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                            StructureNotifyMask | FocusChangeMask;
    int x = (DisplayWidth(dpy, screen) - width) / 2;
    int y = (DisplayHeight(dpy, screen) - height) / 2;
    window_ = XCreateWindow(dpy, root(), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    gc_ = XCreateGC(dpy, window_, 0, nullptr);
    ModalWindows().push_back(this);

    // Fixed size, centred on the screen.
    XSizeHints* size = XAllocSizeHints();
    size->flags = USPosition | PPosition | PSize | PMinSize | PMaxSize | PWinGravity;
    size->x = x;
    size->y = y;
    size->width = size->min_width = size->max_width = width;
    size->height = size->min_height = size->max_height = height;
    size->win_gravity = CenterGravity;
    XWMHints* hints = XAllocWMHints();
    hints->flags = InputHint | StateHint;
    hints->input = True;
    hints->initial_state = NormalState;
    XClassHint* klass = XAllocClassHint();
    std::string name = "quindral";
    std::string className = "Quindral";
    klass->res_name = name.data();
    klass->res_class = className.data();
    std::string titleText(title);
    Xutf8SetWMProperties(dpy, window_, titleText.c_str(), titleText.c_str(), nullptr, 0, size,
                         hints, klass);
    XFree(size);
    XFree(hints);
    XFree(klass);
    SetUtf8Property(window_, "_NET_WM_NAME", title);
    SetUtf8Property(window_, "_NET_WM_ICON_NAME", title);
    Atom deleteWindow = atom("WM_DELETE_WINDOW");
    XSetWMProtocols(dpy, window_, &deleteWindow, 1);
    SetAtomProperty(window_, "_NET_WM_WINDOW_TYPE", atom("_NET_WM_WINDOW_TYPE_DIALOG"));
    // Above the program's own topmost windows.
    SetAtomProperty(window_, "_NET_WM_STATE", atom("_NET_WM_STATE_ABOVE"));
    SetOwner(owner);
}

ModalWindow::~ModalWindow() {
    auto& windows = ModalWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
    if (window_ == None) {
        return;
    }
    Display* dpy = display();
    XFreeGC(dpy, gc_);
    if (!destroyed_) {
        XDestroyWindow(dpy, window_);
    }
    if (!allocated_.empty()) {
        XFreeColors(dpy, colormap_, allocated_.data(), static_cast<int>(allocated_.size()), 0);
    }
    XSync(dpy, False);
    // Nothing of the window is left for the main loop.
    XEvent event;
    while (XCheckIfEvent(dpy, &event, OfWindow, reinterpret_cast<XPointer>(&window_))) {
    }
    explicit_bzero(&event, sizeof event);
}

void ModalWindow::RunModal() {
    Display* dpy = display();
    Window previousFocus = None;
    int previousRevert = RevertToPointerRoot;
    XGetInputFocus(dpy, &previousFocus, &previousRevert);
    XMapRaised(dpy, window_);
    while (!ended_) {
        // Waits for the next event that the loop serves, then takes what
        // else has come, so that a burst (keys typed quickly, exposures)
        // gives one picture of each window.
        XEvent event;
        XIfEvent(dpy, &event, Served, nullptr);
        HandleEvent(event);
        while (!ended_ && XCheckIfEvent(dpy, &event, Served, nullptr)) {
            HandleEvent(event);
        }
        // A key's event is wiped: it may have been part of a password.
        explicit_bzero(&event, sizeof event);
        if (!ended_) {
            DeliverPendingPaints();
            for (ModalWindow* modal : ModalWindows()) {
                modal->DrawIfInvalid();
            }
        }
    }
    if (!destroyed_) {
        XUnmapWindow(dpy, window_);
    }
    // Give the keyboard back to where it was, if that window still exists.
    if (focused_ && previousFocus != None && previousFocus != PointerRoot &&
        previousFocus != root()) {
        ErrorTrap trap;
        XSetInputFocus(dpy, previousFocus, previousRevert, CurrentTime);
        if (!trap.failed()) {
            NoteFocus(previousFocus);
        }
    }
}

void ModalWindow::Handle(XEvent& event) {
    // The input method may take a key into a sequence of its own.
    if (XFilterEvent(&event, None) == True) {
        return;
    }
    switch (event.type) {
        case MapNotify:
            TakeFocus();
            break;
        case Expose:
            if (!focused_) {
                TakeFocus();
            }
            if (event.xexpose.count == 0) {
                Invalidate();
            }
            break;
        case KeyPress:
            OnKey(event.xkey);
            break;
        case ButtonPress:
            if (event.xbutton.button == Button1) {
                OnPress(event.xbutton.x, event.xbutton.y);
            }
            break;
        case ButtonRelease:
            if (event.xbutton.button == Button1) {
                OnRelease(event.xbutton.x, event.xbutton.y);
            }
            break;
        case DestroyNotify:
            // Another client destroyed the window: nothing is left to answer.
            if (event.xdestroywindow.window == window_) {
                destroyed_ = true;
                EndModal();
            }
            break;
        case ClientMessage:
            if (event.xclient.message_type == atom("WM_PROTOCOLS") &&
                static_cast<Atom>(event.xclient.data.l[0]) == atom("WM_DELETE_WINDOW")) {
                EndModal();
            }
            break;
        default:
            break;
    }
}

void ModalWindow::DrawIfInvalid() {
    if (invalid_ && !destroyed_) {
        invalid_ = false;
        Draw();
    }
}

unsigned long ModalWindow::Pixel(std::uint32_t rgb) {
    if (auto known = colours_.find(rgb); known != colours_.end()) {
        return known->second;
    }
    Display* dpy = display();
    XColor colour{};
    colour.red = static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 0x101);
    colour.green = static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 0x101);
    colour.blue = static_cast<unsigned short>((rgb & 0xFF) * 0x101);
    colour.flags = DoRed | DoGreen | DoBlue;
    unsigned long pixel = 0;
    if (XAllocColor(dpy, colormap_, &colour) != 0) {
        pixel = colour.pixel;
        allocated_.push_back(pixel);
    } else {
        // A full colormap: black or white, whichever is nearer.
        bool light = ((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF) > 3 * 128;
        pixel = light ? WhitePixel(dpy, screen()) : BlackPixel(dpy, screen());
    }
    colours_[rgb] = pixel;
    return pixel;
}

void ModalWindow::DrawString(const TextStyle& style, int x, int y, std::string_view text) {
    Display* dpy = display();
    DrawText(window_, DefaultVisual(dpy, screen()), colormap_, style, x, y, text);
}

void ModalWindow::DrawButton(const Rect& rect, std::string_view label, bool pressed) {
    Display* dpy = display();
    XSetForeground(dpy, gc_, Pixel(pressed ? kButtonPressed : kButtonFace));
    XFillRectangle(dpy, window_, gc_, rect.x, rect.y, static_cast<unsigned>(rect.width),
                   static_cast<unsigned>(rect.height));
    XSetForeground(dpy, gc_, Pixel(kDialogAccent));
    XDrawRectangle(dpy, window_, gc_, rect.x, rect.y, static_cast<unsigned>(rect.width - 1),
                   static_cast<unsigned>(rect.height - 1));
    TextSize size = MeasureText(kDialogTextStyle, label);
    DrawString(kDialogTextStyle, rect.x + (rect.width - size.width) / 2,
               rect.y + (rect.height - size.height) / 2, label);
}

// Transient for the owner while that window exists; a window that is gone,
// or never was, leaves the modal window on its own.
void ModalWindow::SetOwner(Window owner) {
    if (owner == None) {
        return;
    }
    ErrorTrap trap;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display(), owner, &attributes) == 0 || trap.failed()) {
        return;
    }
    XSetTransientForHint(display(), window_, owner);
    if (trap.failed()) {
        XDeleteProperty(display(), window_, XA_WM_TRANSIENT_FOR);
    }
}

// On a bare X server nothing gives the window the keyboard: it takes it. A
// window manager is asked to activate it as well.
void ModalWindow::TakeFocus() {
    Display* dpy = display();
    {
        ErrorTrap trap;
        XSetInputFocus(dpy, window_, RevertToPointerRoot, CurrentTime);
        focused_ = !trap.failed();
    }
    if (focused_) {
        NoteFocus(window_);
    }
    XEvent activate{};
    activate.xclient.type = ClientMessage;
    activate.xclient.window = window_;
    activate.xclient.message_type = atom("_NET_ACTIVE_WINDOW");
    activate.xclient.format = 32;
    activate.xclient.data.l[0] = 2;  // from a pager: not refused as focus stealing
    activate.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &activate);
    XFlush(dpy);
}

}  // namespace platform::x11
