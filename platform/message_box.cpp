// The message box: a small modal window of the layer with a title, the text,
// an OK button and, for the critical style, a stop icon.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app.h"
#include "platform/types.h"
#include "platform/x11_connection.h"
#include "platform/x11_text.h"

namespace platform {

namespace {

// Layout sizes in pixels.
constexpr int kMargin = 16;
constexpr int kIconSize = 32;
constexpr int kIconGap = 14;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 26;
constexpr int kButtonGap = 18;
constexpr int kMinWidth = 220;
// However long the text, the box draws at most this much of it; the whole
// text still goes to stderr.
constexpr std::size_t kMaxDrawnBytes = 8192;

// Colours are 0xRRGGBB, turned into pixels by the palette.
constexpr std::uint32_t kBackground = 0xF0F0F0;
constexpr std::uint32_t kButtonFace = 0xE1E1E1;
constexpr std::uint32_t kButtonPressed = 0xCCE4F7;
constexpr std::uint32_t kButtonBorder = 0x0078D7;
constexpr std::uint32_t kStopRed = 0xD21E1E;
constexpr std::uint32_t kWhite = 0xFFFFFF;

const x11::TextStyle kTextStyle{"DejaVu Sans", 10.0, false, false, 0x000000};

bool IsContinuationByte(char c) {
    // A UTF-8 continuation byte has the bit pattern 10xxxxxx.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The text as the box shows it: cut to the drawn maximum on a character
// boundary, control characters other than line breaks as blanks.
std::string DrawnText(std::string_view text) {
    // When the text is cut, trailing continuation bytes are dropped and then the lead byte before
    // them, so no partial UTF-8 sequence remains before the ellipsis; a cut after a complete
    // character can still drop that character. Only bytes below 0x20 are blanked, so tabs and
    // carriage returns become spaces, while multibyte characters are untouched.
    std::string out(text.substr(0, kMaxDrawnBytes));
    if (text.size() > kMaxDrawnBytes) {
        while (!out.empty() && IsContinuationByte(out.back())) {
            out.pop_back();
        }
        if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) {
            out.pop_back();
        }
        out += "\u2026";
    }
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 && c != '\n') {
            c = ' ';
        }
    }
    return out;
}

std::string Join(const std::vector<std::string>& lines) {
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Lines are separated, not terminated, by '\n', so there is no trailing break.
        joined += (i == 0 ? "" : "\n") + lines[i];
    }
    return joined;
}

// The colours the box draws with, allocated on the default colormap.
class Palette {
public:
    Palette() : colormap_(DefaultColormap(x11::display(), x11::screen())) {}
    ~Palette() {
        // Only colours that XAllocColor actually granted are freed.
        if (!pixels_.empty()) {
            XFreeColors(x11::display(), colormap_, pixels_.data(), static_cast<int>(pixels_.size()),
                        0);
        }
    }
    Palette(const Palette&) = delete;
    Palette& operator=(const Palette&) = delete;

    unsigned long Pixel(std::uint32_t rgb) {
        XColor colour{};
        // Multiplying by 0x101 widens 8 bits to X's 16, so 0xFF becomes 0xFFFF. When allocation
        // fails, a colour whose channel sum exceeds 384 falls back to white and the rest to black;
        // 0xF0F0F0 sums to 720, so it becomes white. Each granted allocation is recorded, repeats
        // included, so the destructor frees every one.
        colour.red = static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 0x101);
        colour.green = static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 0x101);
        colour.blue = static_cast<unsigned short>((rgb & 0xFF) * 0x101);
        colour.flags = DoRed | DoGreen | DoBlue;
        if (XAllocColor(x11::display(), colormap_, &colour) == 0) {
            bool light = ((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF) > 3 * 128;
            return light ? WhitePixel(x11::display(), x11::screen())
                         : BlackPixel(x11::display(), x11::screen());
        }
        pixels_.push_back(colour.pixel);
        return colour.pixel;
    }

private:
    Colormap colormap_;
    std::vector<unsigned long> pixels_;
};

// Window-relative pixel positions, computed once per box.
struct Layout {
    std::string text;  // wrapped, with '\n' between lines
    bool stopIcon = false;
    int width = 0;
    int height = 0;
    int iconX = 0, iconY = 0;
    int textX = 0, textY = 0;
    int buttonX = 0, buttonY = 0;
};

Layout MakeLayout(std::string_view prompt, bool stopIcon) {
    Display* dpy = x11::display();
    int screenWidth = DisplayWidth(dpy, x11::screen());
    int screenHeight = DisplayHeight(dpy, x11::screen());
    int iconSpace = stopIcon ? kIconSize + kIconGap : 0;
    // The text may use half the screen width, but never more than the screen minus margins and
    // icon, and at least 1. On a 1920-pixel screen with the icon, that is min(960, 1920 - 32 - 46)
    // = 960.
    int maxTextWidth =
        std::clamp(screenWidth / 2, 1, std::max(1, screenWidth - 2 * kMargin - iconSpace));
    int lineHeight = std::max(1, x11::LineHeight(kTextStyle));
    // The text gets two thirds of the screen height minus margins, button and gap; on a 1080-pixel
    // screen that is 720 - 32 - 26 - 18 = 644, or 37 lines of 17 pixels. There is always at least
    // one line.
    int maxTextHeight = screenHeight * 2 / 3 - 2 * kMargin - kButtonHeight - kButtonGap;
    auto maxLines = static_cast<std::size_t>(std::max(1, maxTextHeight / lineHeight));

    Layout layout;
    layout.stopIcon = stopIcon;
    layout.text = Join(x11::WrapText(kTextStyle, DrawnText(prompt), maxTextWidth, maxLines));
    x11::TextSize text = x11::MeasureText(kTextStyle, layout.text);
    // The body is as tall as the taller of the text and the icon.
    int bodyHeight = std::max(text.height, stopIcon ? kIconSize : 0);
    layout.width = std::max(kMinWidth, 2 * kMargin + iconSpace + text.width);
    layout.height = 2 * kMargin + bodyHeight + kButtonGap + kButtonHeight;
    layout.iconX = kMargin;
    // Beside a single line the icon is centred; beside a long text, at its top.
    layout.iconY = kMargin + (text.height > 2 * kIconSize ? 0 : (bodyHeight - kIconSize) / 2);
    layout.textX = kMargin + iconSpace;
    layout.textY = kMargin + (bodyHeight - text.height) / 2;
    // The button is centred across the width and sits one margin above the bottom.
    layout.buttonX = (layout.width - kButtonWidth) / 2;
    layout.buttonY = layout.height - kMargin - kButtonHeight;
    return layout;
}

void SetUtf8Property(Window window, const char* name, std::string_view value) {
    XChangeProperty(x11::display(), window, x11::atom(name), x11::atom("UTF8_STRING"), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(value.data()),
                    static_cast<int>(value.size()));
}

void SetAtomProperty(Window window, const char* name, const std::vector<Atom>& values) {
    // Format 32 with XA_ATOM, the form that window managers read for type and state lists.
    XChangeProperty(x11::display(), window, x11::atom(name), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.data()),
                    static_cast<int>(values.size()));
}

// Owns one message window, its GC and its colours. The constructor creates the window unmapped;
// Run maps it and serves only its events; the destructor destroys it and drains its remaining
// events.
class Box {
public:
    Box(std::string_view prompt, bool stopIcon, std::string_view title)
        : layout_(MakeLayout(prompt, stopIcon)) {
        Display* dpy = x11::display();
        int screen = x11::screen();
        XSetWindowAttributes attributes{};
        attributes.background_pixel = palette_.Pixel(kBackground);
        attributes.event_mask =
            ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
        // The window is centred on the screen, and the hints repeat that position with centre
        // gravity.
        int x = (DisplayWidth(dpy, screen) - layout_.width) / 2;
        int y = (DisplayHeight(dpy, screen) - layout_.height) / 2;
        window_ =
            XCreateWindow(dpy, x11::root(), x, y, static_cast<unsigned>(layout_.width),
                          static_cast<unsigned>(layout_.height), 0, CopyFromParent, InputOutput,
                          CopyFromParent, CWBackPixel | CWEventMask, &attributes);
        gc_ = XCreateGC(dpy, window_, 0, nullptr);

        // Fixed size, centred on the screen.
        XSizeHints* size = XAllocSizeHints();
        // Equal minimum and maximum sizes ask the window manager for a fixed-size window.
        size->flags = USPosition | PPosition | PSize | PMinSize | PMaxSize | PWinGravity;
        size->x = x;
        size->y = y;
        size->width = size->min_width = size->max_width = layout_.width;
        size->height = size->min_height = size->max_height = layout_.height;
        size->win_gravity = CenterGravity;
        XWMHints* hints = XAllocWMHints();
        hints->flags = InputHint | StateHint;
        hints->input = True;
        hints->initial_state = NormalState;
        XClassHint* klass = XAllocClassHint();
        std::string name = "quindral";
        std::string className = "Quindral";
        // The class strings are locals that live until after Xutf8SetWMProperties has used them.
        klass->res_name = name.data();
        klass->res_class = className.data();
        std::string titleText(title);
        Xutf8SetWMProperties(dpy, window_, titleText.c_str(), titleText.c_str(), nullptr, 0, size,
                             hints, klass);
        XFree(size);
        XFree(hints);
        XFree(klass);
        // The UTF-8 name properties let window managers that read them show a non-Latin title.
        SetUtf8Property(window_, "_NET_WM_NAME", title);
        SetUtf8Property(window_, "_NET_WM_ICON_NAME", title);
        Atom deleteWindow = x11::atom("WM_DELETE_WINDOW");
        // With this protocol, closing the box arrives as a ClientMessage that Handle answers,
        // instead of the window manager killing the connection.
        XSetWMProtocols(dpy, window_, &deleteWindow, 1);
        SetAtomProperty(window_, "_NET_WM_WINDOW_TYPE", {x11::atom("_NET_WM_WINDOW_TYPE_DIALOG")});
        // Above the program's own topmost windows.
        SetAtomProperty(window_, "_NET_WM_STATE", {x11::atom("_NET_WM_STATE_ABOVE")});
    }

    ~Box() {
        Display* dpy = x11::display();
        XFreeGC(dpy, gc_);
        if (!destroyed_) {
            XDestroyWindow(dpy, window_);
        }
        // Syncing first makes every event for the window reach the queue, so the drain below
        // removes them all.
        XSync(dpy, False);
        // Nothing of the box is left for the main loop.
        XEvent event;
        while (XCheckIfEvent(dpy, &event, OfWindow, reinterpret_cast<XPointer>(&window_))) {
        }
    }

    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;

    // Shows the box and serves its events alone until it is answered.
    int Run() {
        // The focus is saved before mapping so it can be restored. XIfEvent blocks only for this
        // window's events and leaves the others queued for the main loop.
        Display* dpy = x11::display();
        Window previousFocus = None;
        int previousRevert = RevertToPointerRoot;
        XGetInputFocus(dpy, &previousFocus, &previousRevert);
        XMapRaised(dpy, window_);
        int result = 0;
        while (result == 0) {
            XEvent event;
            XIfEvent(dpy, &event, OfWindow, reinterpret_cast<XPointer>(&window_));
            result = Handle(event);
        }
        if (!destroyed_) {
            XUnmapWindow(dpy, window_);
        }
        // Give the keyboard back to where it was, if that window still exists.
        if (focused_ && previousFocus != None && previousFocus != PointerRoot &&
            previousFocus != x11::root()) {
            x11::ErrorTrap trap;
            XSetInputFocus(dpy, previousFocus, previousRevert, CurrentTime);
        }
        return result;
    }

private:
    static Bool OfWindow(Display*, XEvent* event, XPointer window) {
        return event->xany.window == *reinterpret_cast<Window*>(window) ? True : False;
    }

    // 0 while the box stays up.
    int Handle(XEvent& event) {
        switch (event.type) {
            case MapNotify:
                TakeFocus();
                break;
            case Expose:
                // A failed focus attempt at map time is retried on expose, and the box is drawn
                // only once per series of exposures, at the last one.
                if (!focused_) {
                    TakeFocus();
                }
                if (event.xexpose.count == 0) {
                    Draw();
                }
                break;
            case KeyPress: {
                KeySym key = NoSymbol;
                char buffer[8];
                XLookupString(&event.xkey, buffer, sizeof buffer, &key, nullptr);
                if (key == XK_Return || key == XK_KP_Enter || key == XK_space || key == XK_Escape) {
                    return IDOK;
                }
                break;
            }
            case ButtonPress:
                if (event.xbutton.button == Button1 && OnButton(event.xbutton.x, event.xbutton.y)) {
                    pressed_ = true;
                    Draw();
                }
                break;
            case ButtonRelease:
                // A release away from the button clears the pressed look without answering, so
                // dragging off the button cancels the click.
                if (event.xbutton.button == Button1 && pressed_) {
                    pressed_ = false;
                    if (OnButton(event.xbutton.x, event.xbutton.y)) {
                        return IDOK;
                    }
                    Draw();
                }
                break;
            case DestroyNotify:
                // Another client destroyed the box: nothing is left to answer.
                destroyed_ = true;
                return IDOK;
            case ClientMessage:
                if (event.xclient.message_type == x11::atom("WM_PROTOCOLS") &&
                    static_cast<Atom>(event.xclient.data.l[0]) == x11::atom("WM_DELETE_WINDOW")) {
                    return IDOK;
                }
                break;
            default:
                break;
        }
        return 0;
    }

    // On a bare X server nothing gives the box the keyboard: it takes it. A
    // window manager is asked to activate it as well.
    void TakeFocus() {
        Display* dpy = x11::display();
        {
            x11::ErrorTrap trap;
            // Setting the focus fails on a window that is not yet viewable, so the attempt runs
            // under a trap and focused_ records whether it worked. The _NET_ACTIVE_WINDOW message
            // goes to the root with the redirect masks that window managers listen on.
            XSetInputFocus(dpy, window_, RevertToPointerRoot, CurrentTime);
            focused_ = !trap.failed();
        }
        XEvent activate{};
        activate.xclient.type = ClientMessage;
        activate.xclient.window = window_;
        activate.xclient.message_type = x11::atom("_NET_ACTIVE_WINDOW");
        activate.xclient.format = 32;
        activate.xclient.data.l[0] = 2;  // from a pager: not refused as focus stealing
        activate.xclient.data.l[1] = CurrentTime;
        XSendEvent(dpy, x11::root(), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &activate);
        XFlush(dpy);
    }

    bool OnButton(int x, int y) const {
        // The button area is half-open: x runs from buttonX to buttonX + 79.
        return x >= layout_.buttonX && x < layout_.buttonX + kButtonWidth && y >= layout_.buttonY &&
               y < layout_.buttonY + kButtonHeight;
    }

    void Draw() {
        Display* dpy = x11::display();
        int screen = x11::screen();
        Visual* visual = DefaultVisual(dpy, screen);
        Colormap colormap = DefaultColormap(dpy, screen);
        // Clearing repaints the whole background, so each draw starts from a clean window.
        XClearWindow(dpy, window_);
        if (layout_.stopIcon) {
            XSetForeground(dpy, gc_, palette_.Pixel(kStopRed));
            XFillArc(dpy, window_, gc_, layout_.iconX, layout_.iconY, kIconSize, kIconSize, 0,
                     360 * 64);
            XSetForeground(dpy, gc_, palette_.Pixel(kWhite));
            XSetLineAttributes(dpy, gc_, 4, LineSolid, CapRound, JoinRound);
            // The cross's arms reach 8 pixels from the icon centre, drawn 4 pixels wide with round
            // caps. The line width is reset to 1 afterwards so the button outline stays thin.
            int centreX = layout_.iconX + kIconSize / 2;
            int centreY = layout_.iconY + kIconSize / 2;
            int arm = kIconSize / 4;
            XDrawLine(dpy, window_, gc_, centreX - arm, centreY - arm, centreX + arm,
                      centreY + arm);
            XDrawLine(dpy, window_, gc_, centreX - arm, centreY + arm, centreX + arm,
                      centreY - arm);
            XSetLineAttributes(dpy, gc_, 1, LineSolid, CapButt, JoinMiter);
        }
        x11::DrawText(window_, visual, colormap, kTextStyle, layout_.textX, layout_.textY,
                      layout_.text);

        XSetForeground(dpy, gc_, palette_.Pixel(pressed_ ? kButtonPressed : kButtonFace));
        XFillRectangle(dpy, window_, gc_, layout_.buttonX, layout_.buttonY, kButtonWidth,
                       kButtonHeight);
        XSetForeground(dpy, gc_, palette_.Pixel(kButtonBorder));
        // Subtracting one keeps the outline inside the 80 by 26 filled area.
        XDrawRectangle(dpy, window_, gc_, layout_.buttonX, layout_.buttonY, kButtonWidth - 1,
                       kButtonHeight - 1);
        x11::TextSize label = x11::MeasureText(kTextStyle, "OK");
        x11::DrawText(window_, visual, colormap, kTextStyle,
                      layout_.buttonX + (kButtonWidth - label.width) / 2,
                      layout_.buttonY + (kButtonHeight - label.height) / 2, "OK");
        XFlush(dpy);
    }

    Layout layout_;
    Palette palette_;
    Window window_ = None;
    GC gc_ = nullptr;
    // True once XSetInputFocus has succeeded.
    bool focused_ = false;
    bool pressed_ = false;
    bool destroyed_ = false;
};

}  // namespace

int MsgBox(std::string_view prompt, int buttons, std::string_view title) {
    // A user without a visible screen still learns what happened.
    std::string line = std::string(title) + ": " + std::string(prompt) + "\n";
    // The message goes to stderr before any window, so it is kept when no display is open. Without
    // a display the call returns IDOK at once.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    if (!x11::IsOpen()) {
        return IDOK;
    }
    // The stop icon is drawn only when the icon bits (0xF0) equal MB_ICONSTOP. Run can end only
    // with IDOK, so that is the only result.
    Box box(prompt, (buttons & 0xF0) == MB_ICONSTOP, title);
    return box.Run();
}

}  // namespace platform
