// The window-manager properties of a form's window: title, icon, frame,
// size hints and state.
#include "platform/x11/window_properties.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>

#include "platform/app.h"
#include "platform/picture.h"
#include "platform/x11/connection.h"
#include "platform/x11/windows.h"

namespace platform::x11 {

namespace {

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
            // A C2 or C3 lead byte starts a two-byte sequence for U+0080 to U+00FF, which Latin-1
            // holds in one byte: é is C3 A9, and ((0xC3 & 0x03) << 6) | (0xA9 & 0x3F) gives 0xE9.
            latin1 += static_cast<char>(((c & 0x03) << 6) | (next & 0x3F));
        } else {
            // Any other non-ASCII lead byte, or a C2 or C3 with no byte after it, means the text
            // needs UTF8_STRING instead.
            return false;
        }
    }
    return true;
}

// Replaces the whole property with the bytes as format 8; the length counts bytes, with no
// terminating zero.
void SetTextProperty(Window window, const char* name, Atom type, const std::string& text) {
    XChangeProperty(display(), window, atom(name), type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int>(text.size()));
}

}  // namespace

bool IsFullScreen(const FormSettings& settings) {
    return settings.borderStyle == 0 && settings.windowState == 2;
}

void SetTitle(Window window, const std::string& caption) {
    Atom utf8 = atom("UTF8_STRING");
    std::string latin1;
    // WM_NAME and WM_ICON_NAME take STRING when every character fits Latin-1 and UTF8_STRING
    // otherwise; the _NET_WM names below are always UTF-8.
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

// With format 32, Xlib reads the data as an array of C long whatever the size of long, hence a
// vector of long; the count is of values, not bytes.
void SetCardinals(Window window, const char* name, Atom type, const std::vector<long>& values) {
    XChangeProperty(display(), window, atom(name), type, 32, PropModeReplace,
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
    // Three bytes per pixel are needed; shorter data leaves the window's icon as it was.
    if (rgb.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
        return;
    }
    std::vector<long> data;
    data.reserve(2 + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    data.push_back(width);
    data.push_back(height);
    // After the width and height, each pixel becomes one opaque ARGB value: bytes 0x12, 0x34, 0x56
    // give 0xFF123456.
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        data.push_back(static_cast<long>(0xFF000000ul | (static_cast<unsigned long>(rgb[i]) << 16) |
                                         (static_cast<unsigned long>(rgb[i + 1]) << 8) |
                                         rgb[i + 2]));
    }
    SetCardinals(window, "_NET_WM_ICON", XA_CARDINAL, data);
}

void SetMotifHints(Window window, const FormSettings& settings) {
    // Every frame can be moved and closed; a borderless form (style 0) gets no decorations at all.
    long functions = kMwmFuncMove | kMwmFuncClose;
    long decorations = 0;
    if (settings.borderStyle != 0) {
        decorations = kMwmDecorBorder | kMwmDecorTitle | kMwmDecorMenu;
        if (settings.minButton) {
            functions |= kMwmFuncMinimize;
            decorations |= kMwmDecorMinimize;
        }
        // Only the sizable style 2 can be maximized and resized, so style 1 with maxButton set
        // still gets no maximize.
        if (settings.maxButton && settings.borderStyle == 2) {
            functions |= kMwmFuncMaximize;
            decorations |= kMwmDecorMaximize;
        }
        if (settings.borderStyle == 2) {
            functions |= kMwmFuncResize;
            decorations |= kMwmDecorResizeHandle;
        }
    }
    // The words are flags, functions, decorations, input mode and status; the flags say that only
    // the functions and decorations words hold values.
    std::vector<long> hints = {kMwmHintsFunctions | kMwmHintsDecorations, functions, decorations, 0,
                               0};
    Atom motif = atom("_MOTIF_WM_HINTS");
    XChangeProperty(display(), window, motif, motif, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(hints.data()),
                    static_cast<int>(hints.size()));
}

void SetNormalHints(const WindowState& state, const FormSettings& settings, bool placed) {
    const WindowGeometry& geometry = state.geometry();
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = PWinGravity;
    // StaticGravity makes x and y the place of the client area itself, not of the frame around it.
    hints->win_gravity = StaticGravity;
    if (placed) {
        // USPosition tells the window manager that the place was asked for, so it keeps it instead
        // of choosing its own.
        hints->flags |= USPosition | PPosition;
        hints->x = geometry.x;
        hints->y = geometry.y;
    }
    // A fixed single border: equal minimum and maximum pin the size, and a width or height of 0 is
    // hinted as 1.
    if (settings.borderStyle == 1) {
        hints->flags |= PMinSize | PMaxSize;
        hints->min_width = hints->max_width = std::max(1, geometry.width);
        hints->min_height = hints->max_height = std::max(1, geometry.height);
    }
    XSetWMNormalHints(display(), state.window, hints);
    XFree(hints);
}

bool IsPlaced(const FormSettings& settings) {
    return settings.startUpPosition == 2 || IsFullScreen(settings);
}

std::vector<long> NetWmState(const WindowState& state, const FormSettings& settings) {
    std::vector<long> atoms;
    // Full screen takes the place of maximized, since both come from windowState 2; a maximized
    // form gets both maximized atoms.
    if (IsFullScreen(settings)) {
        atoms.push_back(static_cast<long>(atom("_NET_WM_STATE_FULLSCREEN")));
    } else if (settings.windowState == 2) {
        atoms.push_back(static_cast<long>(atom("_NET_WM_STATE_MAXIMIZED_VERT")));
        atoms.push_back(static_cast<long>(atom("_NET_WM_STATE_MAXIMIZED_HORZ")));
    }
    if (state.topmost) {
        atoms.push_back(static_cast<long>(atom("_NET_WM_STATE_ABOVE")));
    }
    // The window is kept off the taskbar and pager when the form asks for that or the
    // application's task is not visible.
    if (!settings.showInTaskbar || !App::TaskVisible()) {
        atoms.push_back(static_cast<long>(atom("_NET_WM_STATE_SKIP_TASKBAR")));
        atoms.push_back(static_cast<long>(atom("_NET_WM_STATE_SKIP_PAGER")));
    }
    return atoms;
}

}  // namespace platform::x11
