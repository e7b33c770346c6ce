// The message box: a small modal window of the layer with a title, the text,
// an OK button and, for the critical style, a stop icon.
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
#include "platform/x11/connection.h"
#include "platform/x11/modal_window.h"
#include "platform/x11/text.h"

namespace platform {

namespace {

constexpr int kMargin = x11::kDialogMargin;
constexpr int kButtonWidth = x11::kDialogButtonWidth;
constexpr int kButtonHeight = x11::kDialogButtonHeight;

// The icon's square side and the gap after it. Together they give the 46 pixels of icon space that
// MakeLayout reserves before the text.
constexpr int kIconSize = 32;
constexpr int kIconGap = 14;
constexpr int kButtonGap = 18;
// A short prompt still gets a box at least this wide, so the centred OK button has room around it.
constexpr int kMinWidth = 220;
// However long the text, the box draws at most this much of it; the whole
// text still goes to stderr.
constexpr std::size_t kMaxDrawnBytes = 8192;

// Colours as 0xRRGGBB values, which ModalWindow::Pixel turns into pixels of the window's colormap.
constexpr std::uint32_t kStopRed = 0xD21E1E;
constexpr std::uint32_t kWhite = 0xFFFFFF;

const x11::TextStyle& kTextStyle = x11::kDialogTextStyle;

using x11::IsContinuationByte;

// The text as the box shows it: cut to the drawn maximum on a character
// boundary, control characters other than line breaks as blanks.
std::string DrawnText(std::string_view text) {
    // When the cut is needed, trailing continuation bytes go first and then the lead byte (0xC0
    // and up). So the last multibyte character is dropped whole, even if it was complete: a cut
    // ending in C3 A9 loses both bytes. An ellipsis then marks the cut.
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
    // Tabs and other control bytes would draw as nothing or as boxes; blanks keep the columns, and
    // newlines still break lines for WrapText.
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 && c != '\n') {
            c = ' ';
        }
    }
    return out;
}

// Joins with no trailing newline, so {"a", "b"} gives "a\nb" and an empty vector gives "".
std::string Join(const std::vector<std::string>& lines) {
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        joined += (i == 0 ? "" : "\n") + lines[i];
    }
    return joined;
}

struct Layout {
    std::string text;  // wrapped, with '\n' between lines
    bool stopIcon = false;
    int width = 0;
    int height = 0;
    int iconX = 0, iconY = 0;
    int textX = 0, textY = 0;
    x11::Rect button;
};

// Sizes the box around its wrapped text. The text may take half the screen's width, but never more
// than fits beside the margins and the icon, and at least 1. Its height is held to two thirds of
// the screen minus the button row, with at least one line.
Layout MakeLayout(std::string_view prompt, bool stopIcon) {
    Display* dpy = x11::display();
    int screenWidth = DisplayWidth(dpy, x11::screen());
    int screenHeight = DisplayHeight(dpy, x11::screen());
    int iconSpace = stopIcon ? kIconSize + kIconGap : 0;
    int maxTextWidth =
        std::clamp(screenWidth / 2, 1, std::max(1, screenWidth - 2 * kMargin - iconSpace));
    int lineHeight = std::max(1, x11::LineHeight(kTextStyle));
    int maxTextHeight = screenHeight * 2 / 3 - 2 * kMargin - kButtonHeight - kButtonGap;
    auto maxLines = static_cast<std::size_t>(std::max(1, maxTextHeight / lineHeight));

    Layout layout;
    layout.stopIcon = stopIcon;
    layout.text = Join(x11::WrapText(kTextStyle, DrawnText(prompt), maxTextWidth, maxLines));
    x11::TextSize text = x11::MeasureText(kTextStyle, layout.text);
    // The body is as tall as the text or the icon, whichever is taller. A 40-pixel text beside the
    // 32-pixel icon gives a 40-pixel body, which puts the icon 4 pixels down and the text at the
    // margin.
    int bodyHeight = std::max(text.height, stopIcon ? kIconSize : 0);
    layout.width = std::max(kMinWidth, 2 * kMargin + iconSpace + text.width);
    layout.height = 2 * kMargin + bodyHeight + kButtonGap + kButtonHeight;
    layout.iconX = kMargin;
    // Beside a single line the icon is centred; beside a long text, at its top.
    layout.iconY = kMargin + (text.height > 2 * kIconSize ? 0 : (bodyHeight - kIconSize) / 2);
    layout.textX = kMargin + iconSpace;
    layout.textY = kMargin + (bodyHeight - text.height) / 2;
    // The button is centred across the width and sits one margin above the bottom edge.
    layout.button = {(layout.width - kButtonWidth) / 2, layout.height - kMargin - kButtonHeight,
                     kButtonWidth, kButtonHeight};
    return layout;
}

class Box : public x11::ModalWindow {
public:
    Box(std::string_view prompt, bool stopIcon, std::string_view title)
        : layout_(MakeLayout(prompt, stopIcon)) {
        Create(title, layout_.width, layout_.height, None);
    }

private:
    void OnKey(XKeyEvent& key) override {
        KeySym symbol = NoSymbol;
        char buffer[8];
        // Only the keysym is used; the characters written into buffer are ignored.
        XLookupString(&key, buffer, sizeof buffer, &symbol, nullptr);
        if (symbol == XK_Return || symbol == XK_KP_Enter || symbol == XK_space ||
            symbol == XK_Escape) {
            EndModal();
        }
    }

    // A press outside the button is ignored. A press inside it only draws the button pressed; the
    // box does not close until the release.
    void OnPress(int x, int y) override {
        if (layout_.button.Contains(x, y)) {
            pressed_ = true;
            Invalidate();
        }
    }

    // The click counts only when both the press and the release fall on the button. Releasing
    // elsewhere just redraws the button unpressed.
    void OnRelease(int x, int y) override {
        if (!pressed_) {
            return;
        }
        pressed_ = false;
        if (layout_.button.Contains(x, y)) {
            EndModal();
        } else {
            Invalidate();
        }
    }

    void Draw() override {
        Display* dpy = x11::display();
        GC gc = this->gc();
        XClearWindow(dpy, window());
        if (layout_.stopIcon) {
            XSetForeground(dpy, gc, Pixel(kStopRed));
            // X arc angles are in 64ths of a degree, so 360 * 64 fills a full circle.
            XFillArc(dpy, window(), gc, layout_.iconX, layout_.iconY, kIconSize, kIconSize, 0,
                     360 * 64);
            XSetForeground(dpy, gc, Pixel(kWhite));
            XSetLineAttributes(dpy, gc, 4, LineSolid, CapRound, JoinRound);
            int centreX = layout_.iconX + kIconSize / 2;
            int centreY = layout_.iconY + kIconSize / 2;
            // Each stroke of the cross runs a quarter of the icon, 8 pixels, to either side of the
            // centre.
            int arm = kIconSize / 4;
            XDrawLine(dpy, window(), gc, centreX - arm, centreY - arm, centreX + arm,
                      centreY + arm);
            XDrawLine(dpy, window(), gc, centreX - arm, centreY + arm, centreX + arm,
                      centreY - arm);
            // The GC is shared with DrawButton, whose outline must be drawn at width 1 again.
            XSetLineAttributes(dpy, gc, 1, LineSolid, CapButt, JoinMiter);
        }
        DrawString(kTextStyle, layout_.textX, layout_.textY, layout_.text);
        DrawButton(layout_.button, "OK", pressed_);
        XFlush(dpy);
    }

    Layout layout_;
    bool pressed_ = false;
};

}  // namespace

// The result is IDOK whichever way the box ends: by the button, a key, the window manager's close,
// or no display at all.
int MsgBox(std::string_view prompt, int buttons, std::string_view title) {
    // A user without a visible screen still learns what happened.
    std::string line = std::string(title) + ": " + std::string(prompt) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    if (!x11::IsOpen()) {
        return IDOK;
    }
    // The stop icon is drawn only when the bits of buttons masked by 0xF0 equal MB_ICONSTOP. The
    // box is modal and returns once EndModal runs.
    Box box(prompt, (buttons & 0xF0) == MB_ICONSTOP, title);
    box.RunModal();
    return IDOK;
}

}  // namespace platform
