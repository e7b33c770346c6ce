// The form runtime: forms, picture boxes and labels over X windows.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/forms.h"
#include "platform/picture.h"
#include "platform/x11/connection.h"
#include "platform/x11/glx.h"
#include "platform/x11/layer.h"
#include "platform/x11/text.h"
#include "platform/x11/windows.h"

namespace platform {

namespace {

// Every window of the program reports what the form runtime turns into events.
constexpr long kEventMask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                            ButtonReleaseMask | PointerMotionMask | StructureNotifyMask |
                            FocusChangeMask;

// Motif window-manager hints: which decorations and functions a frame offers.
constexpr long kMwmHintsFunctions = 1;
constexpr long kMwmHintsDecorations = 2;
constexpr long kMwmFuncResize = 2;
constexpr long kMwmFuncMove = 4;
constexpr long kMwmFuncMinimize = 8;
constexpr long kMwmFuncMaximize = 16;
constexpr long kMwmFuncClose = 32;
constexpr long kMwmDecorBorder = 2;
constexpr long kMwmDecorResizeHandle = 4;
constexpr long kMwmDecorTitle = 8;
constexpr long kMwmDecorMenu = 16;
constexpr long kMwmDecorMinimize = 32;
constexpr long kMwmDecorMaximize = 64;

std::vector<Form*>& LoadedList() {
    return x11::layer().forms.loaded;
}

double TppX() {
    return Screen::TwipsPerPixelX();
}
double TppY() {
    return Screen::TwipsPerPixelY();
}

int ToPixels(double value, ScaleMode mode, double twipsPerPixel) {
    double pixels = mode == ScaleMode::Pixels ? value : value / twipsPerPixel;
    return static_cast<int>(std::lround(pixels));
}

double FromPixels(int pixels, ScaleMode mode, double twipsPerPixel) {
    return mode == ScaleMode::Pixels ? pixels : pixels * twipsPerPixel;
}

int ScreenWidthPixels() {
    return DisplayWidth(x11::display(), x11::screen());
}
int ScreenHeightPixels() {
    return DisplayHeight(x11::display(), x11::screen());
}

bool IsFullScreen(const FormSettings& settings) {
    return settings.borderStyle == 0 && settings.windowState == 2;
}

// UTF-8 to Latin-1 for WM_NAME's STRING type; false when a character has no
// Latin-1 form.
bool ToLatin1(const std::string& utf8, std::string& latin1) {
    latin1.clear();
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            latin1 += static_cast<char>(c);
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
            auto next = static_cast<unsigned char>(utf8[++i]);
            latin1 += static_cast<char>(((c & 0x03) << 6) | (next & 0x3F));
        } else {
            return false;
        }
    }
    return true;
}

void SetTextProperty(Window window, const char* name, Atom type, const std::string& text) {
    XChangeProperty(x11::display(), window, x11::atom(name), type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int>(text.size()));
}

void SetTitle(Window window, const std::string& caption) {
    Atom utf8 = x11::atom("UTF8_STRING");
    std::string latin1;
    bool plain = ToLatin1(caption, latin1);
    for (const char* name : {"WM_NAME", "WM_ICON_NAME"}) {
        if (plain) {
            SetTextProperty(window, name, XA_STRING, latin1);
        } else {
            SetTextProperty(window, name, utf8, caption);
        }
    }
    SetTextProperty(window, "_NET_WM_NAME", utf8, caption);
    SetTextProperty(window, "_NET_WM_ICON_NAME", utf8, caption);
}

void SetCardinals(Window window, const char* name, Atom type, const std::vector<long>& values) {
    XChangeProperty(x11::display(), window, x11::atom(name), type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.data()),
                    static_cast<int>(values.size()));
}

void SetIcon(Window window, const Picture* icon) {
    if (icon == nullptr || icon->Empty()) {
        return;
    }
    const auto& rgb = icon->Rgb();
    int width = icon->Width();
    int height = icon->Height();
    if (rgb.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
        return;
    }
    std::vector<long> data;
    data.reserve(2 + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    data.push_back(width);
    data.push_back(height);
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        data.push_back(static_cast<long>(0xFF000000ul | (static_cast<unsigned long>(rgb[i]) << 16) |
                                         (static_cast<unsigned long>(rgb[i + 1]) << 8) |
                                         rgb[i + 2]));
    }
    SetCardinals(window, "_NET_WM_ICON", XA_CARDINAL, data);
}

// Decorations and functions of the frame for the border style.
void SetMotifHints(Window window, const FormSettings& settings) {
    long functions = kMwmFuncMove | kMwmFuncClose;
    long decorations = 0;
    if (settings.borderStyle != 0) {
        decorations = kMwmDecorBorder | kMwmDecorTitle | kMwmDecorMenu;
        if (settings.minButton) {
            functions |= kMwmFuncMinimize;
            decorations |= kMwmDecorMinimize;
        }
        if (settings.maxButton && settings.borderStyle == 2) {
            functions |= kMwmFuncMaximize;
            decorations |= kMwmDecorMaximize;
        }
        if (settings.borderStyle == 2) {
            functions |= kMwmFuncResize;
            decorations |= kMwmDecorResizeHandle;
        }
    }
    std::vector<long> hints = {kMwmHintsFunctions | kMwmHintsDecorations, functions, decorations, 0,
                               0};
    Atom motif = x11::atom("_MOTIF_WM_HINTS");
    XChangeProperty(x11::display(), window, motif, motif, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(hints.data()),
                    static_cast<int>(hints.size()));
}

// Place and size hints: a fixed single border cannot be resized; a centred
// window asks to keep its place.
void SetNormalHints(const WindowState& state, const FormSettings& settings, bool placed) {
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = PWinGravity;
    hints->win_gravity = StaticGravity;
    if (placed) {
        hints->flags |= USPosition | PPosition;
        hints->x = state.x;
        hints->y = state.y;
    }
    if (settings.borderStyle == 1) {
        hints->flags |= PMinSize | PMaxSize;
        hints->min_width = hints->max_width = std::max(1, state.width);
        hints->min_height = hints->max_height = std::max(1, state.height);
    }
    XSetWMNormalHints(x11::display(), state.window, hints);
    XFree(hints);
}

bool IsPlaced(const FormSettings& settings) {
    return settings.startUpPosition == 2 || IsFullScreen(settings);
}

// The form's _NET_WM_STATE atoms for its settings.
std::vector<long> NetWmState(const WindowState& state, const FormSettings& settings) {
    std::vector<long> atoms;
    if (IsFullScreen(settings)) {
        atoms.push_back(static_cast<long>(x11::atom("_NET_WM_STATE_FULLSCREEN")));
    } else if (settings.windowState == 2) {
        atoms.push_back(static_cast<long>(x11::atom("_NET_WM_STATE_MAXIMIZED_VERT")));
        atoms.push_back(static_cast<long>(x11::atom("_NET_WM_STATE_MAXIMIZED_HORZ")));
    }
    if (state.topmost) {
        atoms.push_back(static_cast<long>(x11::atom("_NET_WM_STATE_ABOVE")));
    }
    if (!settings.showInTaskbar || !App::TaskVisible()) {
        atoms.push_back(static_cast<long>(x11::atom("_NET_WM_STATE_SKIP_TASKBAR")));
        atoms.push_back(static_cast<long>(x11::atom("_NET_WM_STATE_SKIP_PAGER")));
    }
    return atoms;
}

// The inner size of a window in pixels: a box's border takes from its outer size.
int InnerWidth(const WindowState& state) {
    return std::max(0, state.width - 2 * state.border);
}
int InnerHeight(const WindowState& state) {
    return std::max(0, state.height - 2 * state.border);
}

// Draws the box's picture at its own size from the top-left corner on the
// background colour, as the window's background, so that the server keeps it.
void UpdateBackground(WindowState& state) {
    if (state.window == None || state.gone || state.box == nullptr || !state.backgroundStale) {
        return;
    }
    const PictureBoxSettings& settings = state.box->Settings();
    if (settings.openGLSurface || settings.picture == nullptr || settings.picture->Empty()) {
        state.backgroundStale = false;
        return;
    }
    Display* display = x11::display();
    const Picture& picture = *settings.picture;
    int width = std::max(1, InnerWidth(state));
    int height = std::max(1, InnerHeight(state));
    Pixmap pixmap =
        XCreatePixmap(display, state.window, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), static_cast<unsigned>(state.depth));
    GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XSetForeground(display, gc, x11::PixelOf(state.visual, state.colormap, settings.backColor));
    XFillRectangle(display, pixmap, gc, 0, 0, static_cast<unsigned>(width),
                   static_cast<unsigned>(height));
    int drawWidth = std::min(width, picture.Width());
    int drawHeight = std::min(height, picture.Height());
    const auto& rgb = picture.Rgb();
    if (drawWidth > 0 && drawHeight > 0 &&
        rgb.size() >= static_cast<std::size_t>(picture.Width()) *
                          static_cast<std::size_t>(picture.Height()) * 3) {
        XImage* image = XCreateImage(display, state.visual, static_cast<unsigned>(state.depth),
                                     ZPixmap, 0, nullptr, static_cast<unsigned>(drawWidth),
                                     static_cast<unsigned>(drawHeight), 32, 0);
        if (image != nullptr) {
            image->data =
                static_cast<char*>(std::malloc(static_cast<std::size_t>(image->bytes_per_line) *
                                               static_cast<std::size_t>(drawHeight)));
            for (int y = 0; y < drawHeight; ++y) {
                const std::uint8_t* row =
                    rgb.data() +
                    static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.Width()) * 3;
                for (int x = 0; x < drawWidth; ++x) {
                    const std::uint8_t* p = row + static_cast<std::size_t>(x) * 3;
                    Color colour =
                        (static_cast<Color>(p[0]) << 16) | (static_cast<Color>(p[1]) << 8) | p[2];
                    XPutPixel(image, x, y, x11::PixelOf(state.visual, state.colormap, colour));
                }
            }
            XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(drawWidth),
                      static_cast<unsigned>(drawHeight));
            XDestroyImage(image);
        }
    }
    XFreeGC(display, gc);
    XSetWindowBackgroundPixmap(display, state.window, pixmap);
    if (state.background != None) {
        XFreePixmap(display, state.background);
    }
    state.background = pixmap;
    state.backgroundStale = false;
}

// Places a box's window after a change of its place or size.
void ApplyBoxGeometry(WindowState& state) {
    if (state.window == None || state.gone) {
        return;
    }
    XMoveResizeWindow(x11::display(), state.window, state.x, state.y,
                      static_cast<unsigned>(std::max(1, InnerWidth(state))),
                      static_cast<unsigned>(std::max(1, InnerHeight(state))));
    if (state.background != None || state.box->Settings().picture != nullptr) {
        state.backgroundStale = true;
        if (state.box->Settings().visible) {
            UpdateBackground(state);
            XClearArea(x11::display(), state.window, 0, 0, 0, 0, True);
        }
    }
}

void CreateBoxWindow(PictureBox& box, WindowState& parent, Form& form) {
    Display* display = x11::display();
    WindowState& state = StateOf(box);
    const PictureBoxSettings& settings = box.Settings();
    ScaleMode mode = parent.container->Scale();
    state.form = &form;
    state.box = &box;
    state.x = ToPixels(settings.left, mode, TppX());
    state.y = ToPixels(settings.top, mode, TppY());
    state.width = ToPixels(settings.width, mode, TppX());
    state.height = ToPixels(settings.height, mode, TppY());
    state.border = settings.border ? 1 : 0;
    state.visual = parent.visual;
    state.depth = parent.depth;
    state.colormap = parent.colormap;
    state.ownColormap = false;
    if (settings.openGLSurface) {
        if (XVisualInfo* info = x11::OpenGLSurfaceVisual()) {
            state.visual = info->visual;
            state.depth = info->depth;
            state.colormap = XCreateColormap(display, x11::root(), info->visual, AllocNone);
            state.ownColormap = true;
        }
    }
    XSetWindowAttributes attributes{};
    unsigned long mask = CWEventMask | CWBorderPixel | CWColormap | CWCursor;
    attributes.event_mask = kEventMask;
    attributes.border_pixel = x11::PixelOf(state.visual, state.colormap, kBlack);
    attributes.colormap = state.colormap;
    attributes.cursor = x11::ProgramCursor();
    if (settings.openGLSurface) {
        // OpenGL owns every pixel: the server never clears it.
        attributes.background_pixmap = None;
        mask |= CWBackPixmap;
    } else {
        attributes.background_pixel =
            x11::PixelOf(state.visual, state.colormap, settings.backColor);
        mask |= CWBackPixel;
    }
    state.window = XCreateWindow(display, parent.window, state.x, state.y,
                                 static_cast<unsigned>(std::max(1, InnerWidth(state))),
                                 static_cast<unsigned>(std::max(1, InnerHeight(state))),
                                 static_cast<unsigned>(state.border), state.depth, InputOutput,
                                 state.visual, mask, &attributes);
    state.procedure = x11::DefaultProcedure();
    state.gone = false;
    state.mapped = false;
    state.backgroundStale = true;
    x11::Register(state);
    if (settings.visible) {
        UpdateBackground(state);
        XMapWindow(display, state.window);
    }
}

// Children in stored order, an earlier sibling above a later one: X stacks a
// new window on top of its siblings, so they are made from the last to the first.
void CreateChildren(Container& container, WindowState& state, Form& form) {
    const auto& controls = container.Controls();
    for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
        if (auto* box = dynamic_cast<PictureBox*>(*it)) {
            CreateBoxWindow(*box, state, form);
        }
    }
    for (Control* control : controls) {
        if (auto* box = dynamic_cast<PictureBox*>(control)) {
            CreateChildren(*box, StateOf(*box), form);
        }
    }
}

// The boxes of a container and their descendants, parents before children.
void CollectBoxes(Container& container, std::vector<PictureBox*>& boxes) {
    for (Control* control : container.Controls()) {
        if (auto* box = dynamic_cast<PictureBox*>(control)) {
            boxes.push_back(box);
            CollectBoxes(*box, boxes);
        }
    }
}

// Frees a window and what the layer holds for it. Errors are trapped by the
// caller: a window may already be gone with a foreign parent.
void DestroyWindowOf(WindowState& state) {
    if (state.window == None) {
        return;
    }
    Display* display = x11::display();
    if (state.dc != nullptr) {
        x11::DeleteDeviceContext(state.dc);
        state.dc = nullptr;
    }
    x11::Unregister(state);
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
    state.window = None;
    state.gone = false;
    state.mapped = false;
    state.paintPending = false;
}

void DestroyFormWindows(Form& form) {
    WindowState& state = StateOf(form);
    if (x11::IsOpen()) {
        std::vector<PictureBox*> boxes;
        CollectBoxes(form, boxes);
        x11::ErrorTrap trap;
        // Children first: a box moved into a foreign window does not go with the form.
        for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
            DestroyWindowOf(StateOf(**it));
        }
        DestroyWindowOf(state);
        XFlush(x11::display());
    }
    state.loaded = false;
    state.shown = false;
    state.resizeReported = false;
    state.reportedWidth = state.reportedHeight = -1;
    state.focus = nullptr;
    std::erase(LoadedList(), &form);
    x11::ForgetForm(form);
    x11::DisarmTimersOf(form);
}

void ApplyFormGeometry(Form& form) {
    WindowState& state = StateOf(form);
    state.geometrySet = true;
    if (state.window == None) {
        return;
    }
    XMoveResizeWindow(x11::display(), state.window, state.x, state.y,
                      static_cast<unsigned>(std::max(1, state.width)),
                      static_cast<unsigned>(std::max(1, state.height)));
    if (form.Settings().borderStyle == 1 || IsPlaced(form.Settings())) {
        SetNormalHints(state, form.Settings(), IsPlaced(form.Settings()));
    }
}

// The form's size and place from its settings, before its window exists.
void InitialGeometry(Form& form) {
    WindowState& state = StateOf(form);
    if (state.geometrySet) {
        return;
    }
    const FormSettings& settings = form.Settings();
    state.width = static_cast<int>(std::lround(settings.clientWidth / TppX()));
    state.height = static_cast<int>(std::lround(settings.clientHeight / TppY()));
    state.x = 0;
    state.y = 0;
    state.geometrySet = true;
}

void CentreIfAsked(Form& form) {
    WindowState& state = StateOf(form);
    if (IsFullScreen(form.Settings())) {
        state.x = 0;
        state.y = 0;
        state.width = ScreenWidthPixels();
        state.height = ScreenHeightPixels();
    } else if (form.Settings().startUpPosition == 2) {
        state.x = (ScreenWidthPixels() - std::max(1, state.width)) / 2;
        state.y = (ScreenHeightPixels() - std::max(1, state.height)) / 2;
    }
}

void CreateFormWindow(Form& form) {
    Display* display = x11::display();
    WindowState& state = StateOf(form);
    const FormSettings& settings = form.Settings();
    InitialGeometry(form);
    if (settings.startUpPosition == 2) {
        CentreIfAsked(form);
    }
    state.form = &form;
    state.box = nullptr;
    state.border = 0;
    state.visual = DefaultVisual(display, x11::screen());
    state.depth = DefaultDepth(display, x11::screen());
    state.colormap = DefaultColormap(display, x11::screen());
    state.ownColormap = false;

    XSetWindowAttributes attributes{};
    attributes.event_mask = kEventMask;
    attributes.background_pixel = x11::PixelOf(state.visual, state.colormap, settings.backColor);
    attributes.cursor = x11::ProgramCursor();
    attributes.bit_gravity = NorthWestGravity;
    Window window = XCreateWindow(
        display, x11::root(), state.x, state.y, static_cast<unsigned>(std::max(1, state.width)),
        static_cast<unsigned>(std::max(1, state.height)), 0, CopyFromParent, InputOutput,
        CopyFromParent, CWEventMask | CWBackPixel | CWCursor | CWBitGravity, &attributes);
    state.window = window;
    state.procedure = x11::DefaultProcedure();
    state.gone = false;
    state.mapped = false;

    SetTitle(window, settings.caption);
    std::string name = App::EXEName().empty() ? std::string("quindral") : App::EXEName();
    std::string className = App::Title().empty() ? name : App::Title();
    XClassHint classHint{name.data(), className.data()};
    XSetClassHint(display, window, &classHint);
    Atom deleteWindow = x11::atom("WM_DELETE_WINDOW");
    XSetWMProtocols(display, window, &deleteWindow, 1);
    XWMHints* wmHints = XAllocWMHints();
    wmHints->flags = InputHint | StateHint;
    wmHints->input = True;
    wmHints->initial_state = NormalState;
    XSetWMHints(display, window, wmHints);
    XFree(wmHints);
    SetCardinals(window, "_NET_WM_PID", XA_CARDINAL, {static_cast<long>(getpid())});
    SetCardinals(window, "_NET_WM_WINDOW_TYPE", XA_ATOM,
                 {static_cast<long>(x11::atom("_NET_WM_WINDOW_TYPE_NORMAL"))});
    SetMotifHints(window, settings);
    SetNormalHints(state, settings, IsPlaced(settings));
    SetIcon(window, settings.icon);
    x11::Register(state);
}

}  // namespace

Form* FormOf(Container& container) {
    if (auto* form = dynamic_cast<Form*>(&container)) {
        return form;
    }
    if (auto* box = dynamic_cast<PictureBox*>(&container)) {
        return FormOf(box->Parent());
    }
    return nullptr;
}

WindowState& StateOf(const Container& container) {
    return *container.window_;
}

// Controls and containers.

Control::Control(Container& parent) : parent_(&parent) {
    parent.controls_.push_back(this);
}

Control::~Control() {
    auto& siblings = parent_->controls_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
}

Container::Container(ScaleMode scaleMode)
    : window_(std::make_unique<WindowState>()), scaleMode_(scaleMode) {
    window_->container = this;
}

Container::~Container() = default;

HWND Container::hWnd() const {
    return static_cast<HWND>(window_->window);
}

double Container::ScaleWidth() const {
    const WindowState& state = *window_;
    int pixels = state.box != nullptr ? InnerWidth(state) : state.width;
    return FromPixels(pixels, scaleMode_, TppX());
}

double Container::ScaleHeight() const {
    const WindowState& state = *window_;
    int pixels = state.box != nullptr ? InnerHeight(state) : state.height;
    return FromPixels(pixels, scaleMode_, TppY());
}

// Forms.

Form::Form(FormSettings settings) : Container(settings.scaleMode), settings_(std::move(settings)) {
    window_->form = this;
}

Form::~Form() {
    if (window_->loaded) {
        DestroyFormWindows(*this);
    }
}

void Load(Form& form) {
    WindowState& state = StateOf(form);
    if (state.loaded) {
        return;
    }
    if (!x11::IsOpen()) {
        ReportRuntimeError("a form was loaded before the X display was opened");
    }
    CreateFormWindow(form);
    CreateChildren(form, state, form);
    state.loaded = true;
    LoadedList().push_back(&form);
    x11::EnlistTimersOf(form);
    XFlush(x11::display());
    form.Form_Load();
    if (state.loaded) {
        x11::ArmTimersOf(form);
    }
}

void Unload(Form& form) {
    WindowState& state = StateOf(form);
    if (!state.loaded) {
        return;
    }
    int cancel = 0;
    form.Form_Unload(cancel);
    if (cancel != 0 || !state.loaded) {
        return;
    }
    DestroyFormWindows(form);
    form.Form_Terminate();
}

void Form::Show() {
    Load(*this);
    WindowState& state = *window_;
    if (!state.loaded || state.shown) {
        return;
    }
    Display* display = x11::display();
    state.shown = true;
    CentreIfAsked(*this);
    XMoveResizeWindow(display, state.window, state.x, state.y,
                      static_cast<unsigned>(std::max(1, state.width)),
                      static_cast<unsigned>(std::max(1, state.height)));
    SetNormalHints(state, settings_, IsPlaced(settings_));
    // A window manager reads the state when the window is mapped.
    std::vector<long> atoms = NetWmState(state, settings_);
    if (atoms.empty()) {
        XDeleteProperty(display, state.window, x11::atom("_NET_WM_STATE"));
    } else {
        SetCardinals(state.window, "_NET_WM_STATE", XA_ATOM, atoms);
    }
    XMapWindow(display, state.window);
    XFlush(display);
}

bool Form::Loaded() const {
    return window_->loaded;
}

bool Form::Visible() const {
    return window_->loaded && window_->shown;
}

double Form::Left() const {
    return window_->x * TppX();
}
double Form::Top() const {
    return window_->y * TppY();
}

double Form::Width() const {
    if (!window_->geometrySet) {
        return settings_.clientWidth;
    }
    return window_->width * TppX();
}

double Form::Height() const {
    if (!window_->geometrySet) {
        return settings_.clientHeight;
    }
    return window_->height * TppY();
}

void Form::SetWidth(double twips) {
    InitialGeometry(*this);
    window_->width = std::max(0, static_cast<int>(std::lround(twips / TppX())));
    ApplyFormGeometry(*this);
}

void Form::SetHeight(double twips) {
    InitialGeometry(*this);
    window_->height = std::max(0, static_cast<int>(std::lround(twips / TppY())));
    ApplyFormGeometry(*this);
}

void Form::Move(double left, double top, double width, double height) {
    window_->x = static_cast<int>(std::lround(left / TppX()));
    window_->y = static_cast<int>(std::lround(top / TppY()));
    window_->width = std::max(0, static_cast<int>(std::lround(width / TppX())));
    window_->height = std::max(0, static_cast<int>(std::lround(height / TppY())));
    ApplyFormGeometry(*this);
}

// Picture boxes.

PictureBox::PictureBox(Container& parent, PictureBoxSettings settings)
    : Control(parent), Container(settings.scaleMode), settings_(std::move(settings)) {
    window_->box = this;
}

PictureBox::~PictureBox() {
    if (window_->window != None && x11::IsOpen()) {
        x11::ErrorTrap trap;
        DestroyWindowOf(*window_);
    }
    if (window_->form != nullptr) {
        WindowState& formState = StateOf(*window_->form);
        if (formState.focus == this) {
            formState.focus = nullptr;
        }
    }
}

HDC PictureBox::hDC() const {
    WindowState& state = *window_;
    if (state.window == None) {
        return nullptr;
    }
    if (state.dc == nullptr) {
        state.dc = x11::NewDeviceContext(state.window);
    }
    return state.dc;
}

double PictureBox::Left() const {
    return settings_.left;
}
double PictureBox::Top() const {
    return settings_.top;
}
double PictureBox::Width() const {
    return settings_.width;
}
double PictureBox::Height() const {
    return settings_.height;
}

void PictureBox::SetLeft(double value) {
    Move(value, settings_.top, settings_.width, settings_.height);
}
void PictureBox::SetTop(double value) {
    Move(settings_.left, value, settings_.width, settings_.height);
}
void PictureBox::SetWidth(double value) {
    Move(settings_.left, settings_.top, value, settings_.height);
}
void PictureBox::SetHeight(double value) {
    Move(settings_.left, settings_.top, settings_.width, value);
}

void PictureBox::Move(double left, double top, double width, double height) {
    settings_.left = left;
    settings_.top = top;
    settings_.width = std::max(0.0, width);
    settings_.height = std::max(0.0, height);
    WindowState& state = *window_;
    if (state.window == None) {
        return;
    }
    ScaleMode mode = Parent().Scale();
    state.x = ToPixels(settings_.left, mode, TppX());
    state.y = ToPixels(settings_.top, mode, TppY());
    state.width = ToPixels(settings_.width, mode, TppX());
    state.height = ToPixels(settings_.height, mode, TppY());
    ApplyBoxGeometry(state);
}

bool PictureBox::Visible() const {
    return settings_.visible;
}

void PictureBox::SetVisible(bool visible) {
    settings_.visible = visible;
    WindowState& state = *window_;
    if (state.window == None || state.gone) {
        return;
    }
    if (visible) {
        UpdateBackground(state);
        XMapWindow(x11::display(), state.window);
    } else {
        XUnmapWindow(x11::display(), state.window);
    }
}

void PictureBox::SetFocus() {
    Form* form = FormOf(Parent());
    if (form == nullptr) {
        return;
    }
    WindowState& formState = StateOf(*form);
    formState.focus = this;
    x11::ApplyFocus(formState);
}

// Labels.

Label::Label(Container& parent, LabelSettings settings)
    : Control(parent), settings_(std::move(settings)) {}

Label::~Label() = default;

namespace x11 {

void DiscardWindows(Form& form) {
    if (StateOf(form).loaded) {
        DestroyFormWindows(form);
    }
}

std::vector<Form*> LoadedForms() {
    return LoadedList();
}

bool AnyFormLoaded() {
    return !LoadedList().empty();
}

void PaintLabels(WindowState& state) {
    if (state.window == None || state.gone || state.container == nullptr) {
        return;
    }
    if (state.box != nullptr && state.box->Settings().openGLSurface) {
        return;
    }
    ScaleMode mode = state.container->Scale();
    for (Control* control : state.container->Controls()) {
        auto* label = dynamic_cast<Label*>(control);
        if (label == nullptr) {
            continue;
        }
        const LabelSettings& settings = label->Settings();
        TextStyle style;
        style.font = settings.fontName;
        style.points = settings.fontSize;
        style.bold = settings.bold;
        style.italic = settings.italic;
        style.colour = settings.foreColor;
        int x = ToPixels(settings.left, mode, TppX());
        int y = ToPixels(settings.top, mode, TppY());
        if (!settings.transparent) {
            TextSize size = MeasureText(style, settings.caption);
            GC gc = XCreateGC(display(), state.window, 0, nullptr);
            XSetForeground(display(), gc,
                           PixelOf(state.visual, state.colormap, settings.backColor));
            XFillRectangle(display(), state.window, gc, x, y,
                           static_cast<unsigned>(std::max(0, size.width)),
                           static_cast<unsigned>(std::max(0, size.height)));
            XFreeGC(display(), gc);
        }
        DrawText(state.window, state.visual, state.colormap, style, x, y, settings.caption);
    }
}

void ApplyFocus(WindowState& formState) {
    PictureBox* box = formState.focus;
    if (box == nullptr || formState.window == None || !formState.mapped) {
        return;
    }
    WindowState& boxState = StateOf(*box);
    if (boxState.window == None || boxState.gone || !box->Visible()) {
        return;
    }
    Window focus = KnownFocus();
    if (focus == boxState.window) {
        return;  // already there: the tour asks at every tick
    }
    if (focus == None) {
        int revert = 0;
        XGetInputFocus(display(), &focus, &revert);
    }
    if (const WindowState* holder = Lookup(focus); holder == nullptr || holder->form == nullptr) {
        // Another program holds the focus: the choice stands for the next
        // activation, and the focus is not taken back from it.
        return;
    }
    // The top-level is viewable; a box inside a hidden box is not, and X
    // answers BadMatch then: the record stands for the next activation.
    ErrorTrap trap;
    XSetInputFocus(display(), boxState.window, RevertToParent, CurrentTime);
    if (!trap.failed()) {
        NoteFocus(boxState.window);
    }
}

void FormMapped(WindowState& state) {
    state.mapped = true;
    if (state.form == nullptr || !state.shown) {
        return;
    }
    if (!WindowManagerRunning()) {
        // No window manager gives the focus on a bare server: take it.
        ErrorTrap trap;
        XSetInputFocus(display(), state.window, RevertToParent, CurrentTime);
    } else {
        // A window manager may not focus a new window by itself (openbox
        // does not while it starts): ask it to activate the window.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = state.window;
        event.xclient.message_type = atom("_NET_ACTIVE_WINDOW");
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1;  // a normal application asks
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display(), root(), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
    }
    if (!state.resizeReported) {
        state.resizeReported = true;
        state.reportedWidth = state.width;
        state.reportedHeight = state.height;
        Deliver(state, WM_SIZE, 0,
                static_cast<LPARAM>((state.width & 0xFFFF) | ((state.height & 0xFFFF) << 16)));
    }
}

unsigned long PixelOf(Visual* visual, Colormap colormap, Color colour) {
    unsigned red = (colour >> 16) & 0xFF;
    unsigned green = (colour >> 8) & 0xFF;
    unsigned blue = colour & 0xFF;
    if (visual != nullptr && visual->c_class == TrueColor) {
        auto channel = [](unsigned value, unsigned long mask) -> unsigned long {
            if (mask == 0) {
                return 0;
            }
            int shift = 0;
            while (((mask >> shift) & 1) == 0) {
                ++shift;
            }
            int bits = 0;
            while (((mask >> (shift + bits)) & 1) != 0) {
                ++bits;
            }
            unsigned long scaled = bits >= 8 ? static_cast<unsigned long>(value) << (bits - 8)
                                             : static_cast<unsigned long>(value) >> (8 - bits);
            return (scaled << shift) & mask;
        };
        return channel(red, visual->red_mask) | channel(green, visual->green_mask) |
               channel(blue, visual->blue_mask);
    }
    XColor entry{};
    entry.red = static_cast<unsigned short>(red * 257);
    entry.green = static_cast<unsigned short>(green * 257);
    entry.blue = static_cast<unsigned short>(blue * 257);
    entry.flags = DoRed | DoGreen | DoBlue;
    if (XAllocColor(display(), colormap, &entry) != 0) {
        return entry.pixel;
    }
    return colour == kBlack ? BlackPixel(display(), screen()) : WhitePixel(display(), screen());
}

}  // namespace x11
}  // namespace platform
