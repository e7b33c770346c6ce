// The password dialog: a small modal window of the layer with one or two
// masked fields (bullets, never the text), a line for a message, and the
// buttons OK and Cancel.
#include "platform/x11/password_dialog.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/x11/connection.h"
#include "platform/x11/modal_window.h"
#include "platform/x11/text.h"

namespace platform {

using x11::IsContinuationByte;

bool Secret::Append(std::string_view text) {
    // Compares against the room left rather than size_ + text.size(), so the sum cannot wrap.
    // size_ never exceeds kMaxPasswordBytes, and the extra byte of bytes_ stays zero, so the
    // buffer always ends in a NUL. A refused append leaves the secret unchanged.
    if (text.size() > kMaxPasswordBytes - size_) {
        return false;
    }
    std::memcpy(bytes_ + size_, text.data(), text.size());
    size_ += text.size();
    return true;
}

void Secret::RemoveLast() {
    // Each removed byte is zeroed at once. Continuation bytes are dropped until a lead or ASCII
    // byte goes: for C3 A9 the loop removes A9, then C3, and stops. On an empty secret it does
    // nothing.
    while (size_ > 0) {
        char last = bytes_[--size_];
        bytes_[size_] = 0;
        if (!IsContinuationByte(last)) {
            break;
        }
    }
}

std::size_t Secret::Characters() const {
    // Counts lead and ASCII bytes only, one per character, so C3 A9 counts 1. This count decides
    // how many bullets the field shows.
    return static_cast<std::size_t>(
        std::count_if(bytes_, bytes_ + size_, [](char c) { return !IsContinuationByte(c); }));
}

void Secret::Clear() {
    // Wipes the whole buffer, not only the bytes in use, and uses explicit_bzero so the compiler
    // keeps the writes.
    explicit_bzero(bytes_, sizeof bytes_);
    size_ = 0;
}

bool SameSecret(const Secret& a, const Secret& b) {
    std::string_view x = a.View();
    std::string_view y = b.View();
    // A length difference is folded in first. The loop then always runs over all kMaxPasswordBytes
    // positions, padding the shorter view with zeros, so the work is the same for any two inputs.
    // For example, "ab" against "abc" differs both in length and at index 2.
    unsigned difference = x.size() == y.size() ? 0 : 1;
    for (std::size_t i = 0; i < kMaxPasswordBytes; ++i) {
        char p = i < x.size() ? x[i] : 0;
        char q = i < y.size() ? y[i] : 0;
        difference |= static_cast<unsigned char>(p ^ q);
    }
    return difference == 0;
}

namespace {

constexpr int kMargin = x11::kDialogMargin;
constexpr int kWidth = 400;
constexpr int kFieldHeight = 26;
constexpr int kLabelGap = 4;
constexpr int kFieldGap = 12;
constexpr int kButtonWidth = x11::kDialogButtonWidth;
constexpr int kButtonHeight = x11::kDialogButtonHeight;
constexpr int kButtonGap = 10;

constexpr std::uint32_t kFieldFace = 0xFFFFFF;
constexpr std::uint32_t kFieldBorder = 0x7A7A7A;
constexpr std::uint32_t kFocusBorder = x11::kDialogAccent;
constexpr std::uint32_t kCaret = 0x000000;

const x11::TextStyle& kTextStyle = x11::kDialogTextStyle;
const x11::TextStyle kBulletStyle{"DejaVu Sans", 10.0, false, false, 0x000000};
const x11::TextStyle kMessageStyle{"DejaVu Sans", 10.0, false, false, 0xC00000};
constexpr std::string_view kBullet = "\u25CF";
// What the change dialog says when the two entries differ, and the most
// lines it may take.
const std::string kMismatchMessage =
    std::string(kPasswordsDoNotMatch) + " Type the new password again.";
constexpr std::size_t kMaxMessageLines = 4;

using x11::Rect;

// UTF-8 of a key's symbol when no input method is at hand: Latin-1 and the
// symbols that carry a Unicode code point.
int KeysymText(KeySym key, char* out) {
    // Latin-1 keysyms equal their code points, and keysyms from 0x01000100 up are a code point
    // plus 0x01000000. Any other symbol, such as a function key or modifier, yields no text. `out`
    // needs room for four bytes.
    unsigned long code = 0;
    if ((key >= 0x20 && key <= 0x7E) || (key >= 0xA0 && key <= 0xFF)) {
        code = key;
    } else if (key >= 0x01000100 && key <= 0x0110FFFF) {
        code = key - 0x01000000;
    } else {
        return 0;
    }
    // UTF-8 by range: keysym 0xE9 gives C3 A9, and keysym 0x010020AC gives U+20AC, which is E2 82
    // AC.
    if (code < 0x80) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<char>(0xC0 | (code >> 6));
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (code >> 12));
        out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (code >> 18));
    out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (code & 0x3F));
    return 4;
}

bool IsPrintable(std::string_view text) {
    // Bytes from 0x80 up pass, so multibyte UTF-8 is accepted. A single control byte or DEL
    // rejects the whole piece.
    return !text.empty() && std::none_of(text.begin(), text.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

// Where everything of the dialog goes. The change dialog's mismatch message
// is wrapped to the dialog's width and its room is kept from the start, so
// that the dialog keeps its size when the message shows.
struct DialogLayout {
    int height = 0;
    int labelY[2] = {};
    Rect field[2];
    int messageY = 0;
    std::vector<std::string> messageLines;
    std::string message;  // the lines joined by line breaks
    Rect ok;
    Rect cancel;
    std::size_t maxBullets = 1;
};

DialogLayout LayOut(bool confirm) {
    // Stacks from the top: for each field a label line, a gap, the field and a gap; then the
    // message room; then the buttons; then the bottom margin, which fixes the height.
    DialogLayout layout;
    // The max with 1 keeps the layout from collapsing when no font opened and LineHeight returns
    // 0.
    int line = std::max(1, x11::LineHeight(kTextStyle));
    int y = kMargin;
    for (int i = 0; i < (confirm ? 2 : 1); ++i) {
        layout.labelY[i] = y;
        y += line + kLabelGap;
        layout.field[i] = {kMargin, y, kWidth - 2 * kMargin, kFieldHeight};
        y += kFieldHeight + kFieldGap;
    }
    layout.messageY = y;
    // The one-field dialog never shows a message but still keeps one line of room for it.
    int messageHeight = line;
    if (confirm) {
        layout.messageLines =
            x11::WrapText(kMessageStyle, kMismatchMessage, kWidth - 2 * kMargin, kMaxMessageLines);
        for (const std::string& text : layout.messageLines) {
            layout.message += (layout.message.empty() ? "" : "\n") + text;
        }
        // The height of the joined lines as MeasureText counts them, and never less than one line.
        messageHeight = std::max(line, x11::MeasureText(kMessageStyle, layout.message).height);
    }
    y += messageHeight + kFieldGap;
    // The buttons are right-aligned with Cancel last: with the width of 400, Cancel starts at x
    // 304 and OK at 214.
    layout.cancel = {kWidth - kMargin - kButtonWidth, y, kButtonWidth, kButtonHeight};
    layout.ok = {layout.cancel.x - kButtonGap - kButtonWidth, y, kButtonWidth, kButtonHeight};
    layout.height = y + kButtonHeight + kMargin;
    int bullet = std::max(1, x11::MeasureText(kBulletStyle, kBullet).width);
    // 12 pixels cover the 6-pixel inset the bullets are drawn at and room on the right. If a
    // bullet measures 10 pixels, the field shows (368 - 12) / 10 = 35 bullets, and never fewer
    // than one.
    layout.maxBullets =
        static_cast<std::size_t>(std::max(1, (layout.field[0].width - 12) / bullet));
    return layout;
}

enum class Answer { Pending, Ok, Cancel };

class Dialog : public x11::ModalWindow {
public:
    Dialog(HWND owner, std::string_view title, bool confirm, Secret& first, Secret& second)
        : confirm_(confirm), fields_{&first, &second}, layout_(LayOut(confirm)) {
        Create(title, kWidth, layout_.height, owner);
        OpenInputMethod();
    }

    ~Dialog() override {
        // The input context is destroyed before its input method is closed, and both go before the
        // base part of the object is destroyed.
        if (ic_ != nullptr) {
            XDestroyIC(ic_);
        }
        if (im_ != nullptr) {
            XCloseIM(im_);
        }
    }

    bool Run() {
        // answer_ starts as Cancel, so a loop ended by a close request or by the window's
        // destruction returns false.
        RunModal();
        return answer_ == Answer::Ok;
    }

private:
    // The local input method turns keys into UTF-8 text, compose sequences
    // included; an input-method server is not asked (its protocol runs over
    // windows that the modal loop does not serve).
    void OpenInputMethod() {
        Display* dpy = x11::display();
        char* previous = XSetLocaleModifiers("@im=none");
        // The string Xlib returned is copied before the next XSetLocaleModifiers call, which puts
        // the previous modifiers back for the rest of the program.
        std::string kept = previous != nullptr ? previous : "";
        im_ = XOpenIM(dpy, nullptr, nullptr, nullptr);
        XSetLocaleModifiers(kept.c_str());
        // With no input method, or no context, Key falls back to XLookupString and KeysymText.
        if (im_ == nullptr) {
            return;
        }
        // There is no preedit or status area, so composed text arrives only as committed
        // characters.
        ic_ = XCreateIC(im_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow,
                        window(), XNFocusWindow, window(), nullptr);
        if (ic_ != nullptr) {
            XSetICFocus(ic_);
        }
    }

    // Ends the dialog once it has its answer.
    void Finish(Answer answer) {
        // Pending leaves the loop running, as after a mismatch.
        if (answer != Answer::Pending) {
            answer_ = answer;
            EndModal();
        }
    }

    void OnKey(XKeyEvent& key) override { Finish(Key(key)); }

    void OnPress(int x, int y) override { Click(x, y); }

    void OnRelease(int x, int y) override {
        // A button acts only when the release falls inside the same button that was pressed; a
        // release elsewhere drops the press. Either way the button is redrawn unpressed.
        if (pressed_ != nullptr) {
            const Rect* released = pressed_;
            pressed_ = nullptr;
            if (released->Contains(x, y)) {
                Finish(released == &layout_.ok ? Confirm() : Answer::Cancel);
            }
            Invalidate();
        }
    }

    Answer Key(XKeyEvent& key) {
        char text[64];
        KeySym symbol = NoSymbol;
        int length = 0;
        if (ic_ != nullptr) {
            Status status = 0;
            // Only XLookupChars and XLookupBoth give text. XLookupKeySym, XLookupNone and an
            // overflowing buffer give length 0, so only the symbol counts.
            length = Xutf8LookupString(ic_, &key, text, sizeof text, &symbol, &status);
            if (status == XBufferOverflow || (status != XLookupChars && status != XLookupBoth)) {
                length = 0;
            }
            // Text without a symbol reaches the default branch below as typed text.
            if (status == XLookupChars) {
                symbol = NoSymbol;
            }
        } else {
            char latin[8];
            // The Latin-1 bytes are not used and are wiped at once. The text comes from
            // KeysymText, which also covers Unicode keysyms.
            XLookupString(&key, latin, sizeof latin, &symbol, nullptr);
            explicit_bzero(latin, sizeof latin);
            length = KeysymText(symbol, text);
        }
        std::string_view typed(text, static_cast<std::size_t>(std::max(0, length)));
        Answer answer = Answer::Pending;
        switch (symbol) {
            case XK_Escape:
                answer = Answer::Cancel;
                break;
            case XK_Return:
            case XK_KP_Enter:
                // In the change dialog, Return in the first field moves to the second instead of
                // confirming.
                if (confirm_ && focus_ == 0) {
                    focus_ = 1;
                } else {
                    answer = Confirm();
                }
                break;
            case XK_Tab:
            case XK_ISO_Left_Tab:
                if (confirm_) {
                    focus_ = 1 - focus_;
                }
                break;
            case XK_BackSpace:
                fields_[focus_]->RemoveLast();
                break;
            default:
                // Keys held with Control or Alt add nothing, and text that does not fit is dropped
                // by Append.
                if ((key.state & (ControlMask | Mod1Mask)) == 0 && IsPrintable(typed)) {
                    fields_[focus_]->Append(typed);
                }
                break;
        }
        // The typed bytes are wiped on every path. Every key redraws, since the field, the focus
        // or the caret may have changed.
        explicit_bzero(text, sizeof text);
        Invalidate();
        return answer;
    }

    void Click(int x, int y) {
        // A click in a field moves the focus there. A click on a button only presses it; the
        // action waits for the release.
        for (int i = 0; i < (confirm_ ? 2 : 1); ++i) {
            if (layout_.field[i].Contains(x, y)) {
                focus_ = i;
            }
        }
        if (layout_.ok.Contains(x, y)) {
            pressed_ = &layout_.ok;
        } else if (layout_.cancel.Contains(x, y)) {
            pressed_ = &layout_.cancel;
        }
        Invalidate();
    }

    // OK: with two fields they must match; else both are emptied and the
    // dialog says so.
    Answer Confirm() {
        if (!confirm_ || SameSecret(*fields_[0], *fields_[1])) {
            return Answer::Ok;
        }
        // On a mismatch both entries are wiped and typing starts again in the first field. The
        // message stays shown from then on.
        fields_[0]->Clear();
        fields_[1]->Clear();
        focus_ = 0;
        mismatch_ = true;
        Invalidate();
        return Answer::Pending;
    }

    void Draw() override {
        Display* dpy = x11::display();
        XClearWindow(dpy, window());
        const char* labels[2] = {confirm_ ? "New password:" : "Password:", "Confirm new password:"};
        for (int i = 0; i < (confirm_ ? 2 : 1); ++i) {
            DrawString(kTextStyle, kMargin, layout_.labelY[i], labels[i]);
            const Rect& field = layout_.field[i];
            XSetForeground(dpy, gc(), Pixel(kFieldFace));
            XFillRectangle(dpy, window(), gc(), field.x, field.y,
                           static_cast<unsigned>(field.width), static_cast<unsigned>(field.height));
            XSetForeground(dpy, gc(), Pixel(i == focus_ ? kFocusBorder : kFieldBorder));
            XDrawRectangle(dpy, window(), gc(), field.x, field.y,
                           static_cast<unsigned>(field.width - 1),
                           static_cast<unsigned>(field.height - 1));
            // As many bullets as characters, as far as the field shows them.
            std::size_t count = std::min(fields_[i]->Characters(), layout_.maxBullets);
            std::string bullets;
            for (std::size_t n = 0; n < count; ++n) {
                bullets += kBullet;
            }
            // The measured width of the shown bullets puts the caret 1 pixel to their right; with
            // no bullets it sits at the field's inset.
            x11::TextSize size = x11::MeasureText(kBulletStyle, bullets);
            int textY = field.y + (field.height - x11::LineHeight(kBulletStyle)) / 2;
            if (!bullets.empty()) {
                DrawString(kBulletStyle, field.x + 6, textY, bullets);
            }
            if (i == focus_) {
                XSetForeground(dpy, gc(), Pixel(kCaret));
                int caretX = field.x + 6 + size.width + 1;
                XDrawLine(dpy, window(), gc(), caretX, field.y + 5, caretX,
                          field.y + field.height - 6);
            }
        }
        if (mismatch_) {
            DrawString(kMessageStyle, kMargin, layout_.messageY, layout_.message);
        }
        DrawButton(layout_.ok, "OK", pressed_ == &layout_.ok);
        DrawButton(layout_.cancel, "Cancel", pressed_ == &layout_.cancel);
        // A round trip after each picture: however many keys come, the
        // requests never run far ahead of the server's replies.
        XSync(dpy, False);
    }

    bool confirm_;
    Secret* fields_[2];
    // Stays Cancel until OK is accepted.
    Answer answer_ = Answer::Cancel;
    XIM im_ = nullptr;
    XIC ic_ = nullptr;
    int focus_ = 0;
    bool mismatch_ = false;
    const Rect* pressed_ = nullptr;
    // pressed_ points at ok or cancel inside this member; since it is const, they stay in place
    // for the dialog's life.
    const DialogLayout layout_;
};

}  // namespace

MismatchMessagePlace MismatchMessageLayout() {
    // Uses the same layout the change dialog draws with, so tests see the dialog's own numbers.
    const DialogLayout layout = LayOut(true);
    MismatchMessagePlace place;
    place.text = kMismatchMessage;
    place.lines = layout.messageLines;
    place.style = kMessageStyle;
    place.left = kMargin;
    place.top = layout.messageY;
    place.right = kWidth - kMargin;
    // The bottom comes from the measured height of the joined lines.
    place.bottom = layout.messageY + x11::MeasureText(kMessageStyle, layout.message).height;
    place.dialogWidth = kWidth;
    place.buttonsTop = layout.ok.y;
    return place;
}

bool RunPasswordDialog(HWND owner, std::string_view title, bool confirm, Secret& first,
                       Secret& second) {
    // Both secrets are wiped before anything else, so they are also empty when false is returned
    // for a closed connection.
    first.Clear();
    second.Clear();
    if (!x11::IsOpen()) {
        return false;
    }
    Dialog dialog(owner, title, confirm, first, second);
    return dialog.Run();
}

}  // namespace platform
