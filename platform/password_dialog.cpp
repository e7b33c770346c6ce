// The password dialog: a small modal window of the layer with one or two
// masked fields (bullets, never the text), a line for a message, and the
// buttons OK and Cancel.
#include "platform/password_dialog.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/window_services.h"
#include "platform/x11_connection.h"
#include "platform/x11_text.h"

namespace platform {

namespace {

// In UTF-8 a byte of the form 10xxxxxx continues a character, and every other byte starts one.
bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

bool Secret::Append(std::string_view text) {
    // The check is written as a subtraction so it cannot overflow, since this method keeps size_
    // at most kMaxPasswordBytes. Text that does not fit whole is refused, and no part of it is
    // stored.
    if (text.size() > kMaxPasswordBytes - size_) {
        return false;
    }
    std::memcpy(bytes_ + size_, text.data(), text.size());
    size_ += text.size();
    return true;
}

void Secret::RemoveLast() {
    // Each dropped byte is zeroed. Continuation bytes are removed until a lead byte has gone too,
    // so one call removes one whole character: for a two-byte "é" both bytes are cleared. On an
    // empty secret it does nothing.
    while (size_ > 0) {
        char last = bytes_[--size_];
        bytes_[size_] = 0;
        if (!IsContinuationByte(last)) {
            break;
        }
    }
}

// Counting the bytes that are not continuation bytes counts characters: "aé" has three bytes and
// two characters.
std::size_t Secret::Characters() const {
    return static_cast<std::size_t>(
        std::count_if(bytes_, bytes_ + size_, [](char c) { return !IsContinuationByte(c); }));
}

void Secret::Clear() {
    // The whole buffer is wiped, not only its used part, and explicit_bzero is not dropped as a
    // dead store.
    explicit_bzero(bytes_, sizeof bytes_);
    size_ = 0;
}

bool SameSecret(const Secret& a, const Secret& b) {
    std::string_view x = a.View();
    std::string_view y = b.View();
    // The loop always runs over kMaxPasswordBytes, padding the shorter view with zeros, so its
    // running time does not depend on where the secrets first differ. A difference in length is
    // folded into the same flag, so a secret and that secret plus a trailing zero byte still
    // differ.
    unsigned difference = x.size() == y.size() ? 0 : 1;
    for (std::size_t i = 0; i < kMaxPasswordBytes; ++i) {
        char p = i < x.size() ? x[i] : 0;
        char q = i < y.size() ? y[i] : 0;
        difference |= static_cast<unsigned char>(p ^ q);
    }
    return difference == 0;
}

namespace {

// Sizes in pixels. The dialog is kWidth wide and as high as LayOut makes it.
constexpr int kMargin = 16;
constexpr int kWidth = 400;
constexpr int kFieldHeight = 26;
constexpr int kLabelGap = 4;
constexpr int kFieldGap = 12;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 26;
constexpr int kButtonGap = 10;

// Colours are written as 0xRRGGBB and turned into pixels by Palette::Pixel.
constexpr std::uint32_t kBackground = 0xF0F0F0;
constexpr std::uint32_t kFieldFace = 0xFFFFFF;
constexpr std::uint32_t kFieldBorder = 0x7A7A7A;
constexpr std::uint32_t kFocusBorder = 0x0078D7;
constexpr std::uint32_t kButtonFace = 0xE1E1E1;
constexpr std::uint32_t kButtonPressed = 0xCCE4F7;
constexpr std::uint32_t kCaret = 0x000000;

const x11::TextStyle kTextStyle{"DejaVu Sans", 10.0, false, false, 0x000000};
const x11::TextStyle kBulletStyle{"DejaVu Sans", 10.0, false, false, 0x000000};
const x11::TextStyle kMessageStyle{"DejaVu Sans", 10.0, false, false, 0xC00000};
constexpr std::string_view kBullet = "\u25CF";
// What the change dialog says when the two entries differ, and the most
// lines it may take.
const std::string kMismatchMessage =
    std::string(kPasswordsDoNotMatch) + " Type the new password again.";
constexpr std::size_t kMaxMessageLines = 4;

// The colours the dialog draws with, allocated on the default colormap.
class Palette {
public:
    // Colours come from the screen's default colormap, the same one DrawString gives the text
    // drawing.
    Palette() : colormap_(DefaultColormap(x11::display(), x11::screen())) {}
    ~Palette() {
        // Only pixels that XAllocColor granted are in pixels_. The black and white fallbacks are
        // never freed.
        if (!pixels_.empty()) {
            XFreeColors(x11::display(), colormap_, pixels_.data(), static_cast<int>(pixels_.size()),
                        0);
        }
    }
    Palette(const Palette&) = delete;
    Palette& operator=(const Palette&) = delete;

    // Each colour is allocated once, however often the dialog draws.
    unsigned long Pixel(std::uint32_t rgb) {
        // Colours are cached by their 0xRRGGBB value, so repeated draws make no further server
        // requests.
        if (auto known = allocated_.find(rgb); known != allocated_.end()) {
            return known->second;
        }
        unsigned long pixel = Allocate(rgb);
        allocated_[rgb] = pixel;
        return pixel;
    }

private:
    unsigned long Allocate(std::uint32_t rgb) {
        XColor colour{};
        // Each 8-bit channel is widened to 16 bits by multiplying by 0x101, so 0xF0 becomes
        // 0xF0F0.
        colour.red = static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 0x101);
        colour.green = static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 0x101);
        colour.blue = static_cast<unsigned short>((rgb & 0xFF) * 0x101);
        colour.flags = DoRed | DoGreen | DoBlue;
        if (XAllocColor(x11::display(), colormap_, &colour) == 0) {
            // When the colormap has no room, the channel sum picks white or black. 0xF0F0F0 sums
            // to 720, above 384, so it becomes white; 0x7A7A7A sums to 366, so it becomes black.
            // Pixel caches this fallback too, so the allocation is not retried.
            bool light = ((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF) > 3 * 128;
            return light ? WhitePixel(x11::display(), x11::screen())
                         : BlackPixel(x11::display(), x11::screen());
        }
        pixels_.push_back(colour.pixel);
        return colour.pixel;
    }

    Colormap colormap_;
    std::vector<unsigned long> pixels_;
    std::map<std::uint32_t, unsigned long> allocated_;
};

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    // The rectangle is half-open on the right and bottom: one at x 16 and width 368 contains x 16
    // through 383.
    bool Contains(int px, int py) const {
        return px >= x && px < x + width && py >= y && py < y + height;
    }
};

// Format 8 with type UTF8_STRING, as _NET_WM_NAME is read.
void SetUtf8Property(Window window, const char* name, std::string_view value) {
    XChangeProperty(x11::display(), window, x11::atom(name), x11::atom("UTF8_STRING"), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(value.data()),
                    static_cast<int>(value.size()));
}

// Format-32 property data is passed as long-sized items, which an Atom is.
void SetAtomProperty(Window window, const char* name, Atom value) {
    XChangeProperty(x11::display(), window, x11::atom(name), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
}

// UTF-8 of a key's symbol when no input method is at hand: Latin-1 and the
// symbols that carry a Unicode code point.
int KeysymText(KeySym key, char* out) {
    // Key symbols 0x20–0x7E and 0xA0–0xFF equal their Latin-1 code points. Symbols 0x01000100
    // through 0x0110FFFF hold a code point plus 0x01000000. Every other symbol yields no text.
    unsigned long code = 0;
    if ((key >= 0x20 && key <= 0x7E) || (key >= 0xA0 && key <= 0xFF)) {
        code = key;
    } else if (key >= 0x01000100 && key <= 0x0110FFFF) {
        code = key - 0x01000000;
    } else {
        return 0;
    }
    if (code < 0x80) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    // Two-byte form, worked through: code 0xE9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9. The out
    // buffer needs room for four bytes; the caller passes 64.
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

// Empty text and any control byte (below 0x20, or 0x7F) are refused, so keys that yield control
// characters add nothing. Bytes of 0x80 and up pass, which keeps UTF-8 text.
bool IsPrintable(std::string_view text) {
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
    // Kept at least 1 so that a field always shows something for any typed character.
    std::size_t maxBullets = 1;
};

DialogLayout LayOut(bool confirm) {
    DialogLayout layout;
    // Line height is kept at least 1, so that a text measurer reporting 0 still yields a usable
    // layout.
    int line = std::max(1, x11::LineHeight(kTextStyle));
    int y = kMargin;
    // Each field takes a label line, a gap, the field and a field gap. With a line height of 17,
    // the first label is at 16, the first field at 37 and the second label at 75.
    for (int i = 0; i < (confirm ? 2 : 1); ++i) {
        layout.labelY[i] = y;
        y += line + kLabelGap;
        layout.field[i] = {kMargin, y, kWidth - 2 * kMargin, kFieldHeight};
        y += kFieldHeight + kFieldGap;
    }
    layout.messageY = y;
    // The single-field dialog also reserves one line for the message, though it never shows one.
    int messageHeight = line;
    if (confirm) {
        layout.messageLines =
            x11::WrapText(kMessageStyle, kMismatchMessage, kWidth - 2 * kMargin, kMaxMessageLines);
        for (const std::string& text : layout.messageLines) {
            // Lines are joined with a break between them, none after the last, so the measured
            // height covers exactly the wrapped lines.
            layout.message += (layout.message.empty() ? "" : "\n") + text;
        }
        messageHeight = std::max(line, x11::MeasureText(kMessageStyle, layout.message).height);
    }
    y += messageHeight + kFieldGap;
    // Cancel sits at the right margin with OK to its left: with a width of 400, Cancel is at x 304
    // and OK at x 214.
    layout.cancel = {kWidth - kMargin - kButtonWidth, y, kButtonWidth, kButtonHeight};
    layout.ok = {layout.cancel.x - kButtonGap - kButtonWidth, y, kButtonWidth, kButtonHeight};
    layout.height = y + kButtonHeight + kMargin;
    // The bullet width is kept at least 1 so the division below cannot be by zero. 12 pixels of
    // the field are left for its insets: a 368-wide field with 8-pixel bullets holds 356 / 8 = 44
    // bullets.
    int bullet = std::max(1, x11::MeasureText(kBulletStyle, kBullet).width);
    layout.maxBullets =
        static_cast<std::size_t>(std::max(1, (layout.field[0].width - 12) / bullet));
    return layout;
}

enum class Answer { Pending, Ok, Cancel };

class Dialog {
public:
    // fields_ points at the caller's secrets, which must outlive the dialog. The single-field
    // dialog only ever uses the first, because focus_ stays 0 and Confirm does not compare.
    Dialog(HWND owner, std::string_view title, bool confirm, Secret& first, Secret& second)
        : confirm_(confirm), fields_{&first, &second}, layout_(LayOut(confirm)) {
        Display* dpy = x11::display();
        int screen = x11::screen();
        XSetWindowAttributes attributes{};
        attributes.background_pixel = palette_.Pixel(kBackground);
        attributes.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                                StructureNotifyMask | FocusChangeMask;
        // The dialog is centred on the screen. The size hints below give equal minimum and maximum
        // sizes, which fixes the window's size.
        int x = (DisplayWidth(dpy, screen) - kWidth) / 2;
        int y = (DisplayHeight(dpy, screen) - layout_.height) / 2;
        window_ = XCreateWindow(
            dpy, x11::root(), x, y, kWidth, static_cast<unsigned>(layout_.height), 0,
            CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
        gc_ = XCreateGC(dpy, window_, 0, nullptr);

        XSizeHints* size = XAllocSizeHints();
        size->flags = USPosition | PPosition | PSize | PMinSize | PMaxSize | PWinGravity;
        size->x = x;
        size->y = y;
        size->width = size->min_width = size->max_width = kWidth;
        size->height = size->min_height = size->max_height = layout_.height;
        size->win_gravity = CenterGravity;
        XWMHints* hints = XAllocWMHints();
        hints->flags = InputHint | StateHint;
        hints->input = True;
        hints->initial_state = NormalState;
        XClassHint* klass = XAllocClassHint();
        std::string name = "quindral";
        std::string className = "Quindral";
        // res_name and res_class point into local strings that live until Xutf8SetWMProperties has
        // copied them.
        klass->res_name = name.data();
        klass->res_class = className.data();
        std::string titleText(title);
        Xutf8SetWMProperties(dpy, window_, titleText.c_str(), titleText.c_str(), nullptr, 0, size,
                             hints, klass);
        // The hint structures came from Xlib's allocators and are released with XFree once the
        // properties are set.
        XFree(size);
        XFree(hints);
        XFree(klass);
        SetUtf8Property(window_, "_NET_WM_NAME", title);
        Atom deleteWindow = x11::atom("WM_DELETE_WINDOW");
        // With WM_DELETE_WINDOW registered, closing the window arrives as a ClientMessage, which
        // Handle takes as Cancel, instead of the client being killed.
        XSetWMProtocols(dpy, window_, &deleteWindow, 1);
        SetAtomProperty(window_, "_NET_WM_WINDOW_TYPE", x11::atom("_NET_WM_WINDOW_TYPE_DIALOG"));
        SetAtomProperty(window_, "_NET_WM_STATE", x11::atom("_NET_WM_STATE_ABOVE"));
        SetOwner(owner);
        OpenInputMethod();
    }

    ~Dialog() {
        Display* dpy = x11::display();
        // The input context goes before the input method it was made from.
        if (ic_ != nullptr) {
            XDestroyIC(ic_);
        }
        if (im_ != nullptr) {
            XCloseIM(im_);
        }
        XFreeGC(dpy, gc_);
        // A window that has already been destroyed, as DestroyNotify reported, is not destroyed
        // twice.
        if (!destroyed_) {
            XDestroyWindow(dpy, window_);
        }
        // After a round trip, every event still queued for the window is removed, key events
        // included, so none is left for the program's other loops. The event buffer is then wiped.
        XSync(dpy, False);
        XEvent event;
        while (XCheckIfEvent(dpy, &event, OfWindow, reinterpret_cast<XPointer>(&window_))) {
        }
        explicit_bzero(&event, sizeof event);
    }

    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    bool Run() {
        Display* dpy = x11::display();
        Window previousFocus = None;
        int previousRevert = RevertToPointerRoot;
        // The current focus is saved so it can be handed back after the dialog ends.
        XGetInputFocus(dpy, &previousFocus, &previousRevert);
        XMapRaised(dpy, window_);
        Answer answer = Answer::Pending;
        while (answer == Answer::Pending) {
            XEvent event;
            // Blocks for events of this window only. Events of other windows stay queued for the
            // program's own loop.
            XIfEvent(dpy, &event, OfWindow, reinterpret_cast<XPointer>(&window_));
            // Passing None lets the input method take the key events of a compose sequence. An
            // event it takes is not handled here.
            if (XFilterEvent(&event, None) == False) {
                answer = Handle(event);
            }
            explicit_bzero(&event, sizeof event);
            // Keys typed quickly are drawn once, when none is waiting.
            if (answer == Answer::Pending && dirty_ && !EventWaiting()) {
                Draw();
            }
        }
        if (!destroyed_) {
            XUnmapWindow(dpy, window_);
        }
        // Focus is returned only if the dialog had taken it, and never to PointerRoot or the root.
        // The trap absorbs the error if the old window has gone meanwhile.
        if (focused_ && previousFocus != None && previousFocus != PointerRoot &&
            previousFocus != x11::root()) {
            x11::ErrorTrap trap;
            XSetInputFocus(dpy, previousFocus, previousRevert, CurrentTime);
        }
        return answer == Answer::Ok;
    }

private:
    // The predicate for XIfEvent and XCheckIfEvent. Its argument points at the dialog's window ID.
    static Bool OfWindow(Display*, XEvent* event, XPointer window) {
        return event->xany.window == *reinterpret_cast<Window*>(window) ? True : False;
    }

    // Notes whether an event of the dialog is queued, and takes none.
    static Bool NoteOfWindow(Display*, XEvent* event, XPointer argument) {
        // XCheckIfEvent calls this for each queued event. Because it always answers False, no
        // event is removed, and waiting_ only records whether one of the dialog's was seen.
        auto* dialog = reinterpret_cast<Dialog*>(argument);
        if (event->xany.window == dialog->window_) {
            dialog->waiting_ = true;
        }
        return False;
    }

    bool EventWaiting() {
        Display* dpy = x11::display();
        // QueuedAfterReading first moves what the connection has already received into the queue,
        // so keys the server has sent are counted.
        XEventsQueued(dpy, QueuedAfterReading);
        waiting_ = false;
        XEvent unused;
        XCheckIfEvent(dpy, &unused, NoteOfWindow, reinterpret_cast<XPointer>(this));
        return waiting_;
    }

    // Transient for the owner while that window exists; a window that is
    // gone, or never was, leaves the dialog on its own.
    void SetOwner(HWND owner) {
        if (IsWindow(owner) == 0) {
            return;
        }
        x11::ErrorTrap trap;
        XSetTransientForHint(x11::display(), window_, owner);
        // On an error the transient hint is removed, leaving the dialog on its own, as for a
        // missing owner.
        if (trap.failed()) {
            XDeleteProperty(x11::display(), window_, XA_WM_TRANSIENT_FOR);
        }
    }

    // The local input method turns keys into UTF-8 text, compose sequences
    // included; an input-method server is not asked (its protocol runs over
    // windows that this dialog's own loop does not serve).
    void OpenInputMethod() {
        Display* dpy = x11::display();
        // The previous modifiers are copied before the next call can overwrite the returned
        // string, and are restored afterwards so the rest of the program keeps its setting.
        char* previous = XSetLocaleModifiers("@im=none");
        std::string kept = previous != nullptr ? previous : "";
        im_ = XOpenIM(dpy, nullptr, nullptr, nullptr);
        XSetLocaleModifiers(kept.c_str());
        if (im_ == nullptr) {
            return;
        }
        // With preedit and status set to nothing, the method draws nothing itself and only hands
        // back text.
        ic_ = XCreateIC(im_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow,
                        window_, XNFocusWindow, window_, nullptr);
        if (ic_ != nullptr) {
            XSetICFocus(ic_);
        }
    }

    // Every event that does not end the dialog gives Pending.
    Answer Handle(XEvent& event) {
        switch (event.type) {
            case MapNotify:
                // Focus is taken when the window is mapped, and again on exposure while no attempt
                // has yet succeeded.
                TakeFocus();
                break;
            case Expose:
                if (!focused_) {
                    TakeFocus();
                }
                // Only the last Expose of a series draws, since Draw clears and repaints the whole
                // window anyway.
                if (event.xexpose.count == 0) {
                    Draw();
                }
                break;
            case KeyPress:
                return Key(event.xkey);
            case ButtonPress:
                if (event.xbutton.button == Button1) {
                    Click(event.xbutton.x, event.xbutton.y);
                }
                break;
            case ButtonRelease:
                // A button answers only when pressed and released over the same button. Released
                // elsewhere, it is just redrawn unpressed.
                if (event.xbutton.button == Button1 && pressed_ != nullptr) {
                    const Rect* released = pressed_;
                    pressed_ = nullptr;
                    if (released->Contains(event.xbutton.x, event.xbutton.y)) {
                        return released == &layout_.ok ? Confirm() : Answer::Cancel;
                    }
                    Draw();
                }
                break;
            case DestroyNotify:
                // destroyed_ keeps Run and the destructor from unmapping or destroying a window
                // that is already gone.
                destroyed_ = true;
                return Answer::Cancel;
            case ClientMessage:
                if (event.xclient.message_type == x11::atom("WM_PROTOCOLS") &&
                    static_cast<Atom>(event.xclient.data.l[0]) == x11::atom("WM_DELETE_WINDOW")) {
                    return Answer::Cancel;
                }
                break;
            default:
                break;
        }
        return Answer::Pending;
    }

    Answer Key(XKeyEvent& key) {
        char text[64];
        KeySym symbol = NoSymbol;
        int length = 0;
        if (ic_ != nullptr) {
            Status status = 0;
            length = Xutf8LookupString(ic_, &key, text, sizeof text, &symbol, &status);
            // Only statuses that carry characters keep the text. Overflow, a key symbol alone, or
            // nothing all give length 0 while the symbol is kept for the switch.
            if (status == XBufferOverflow || (status != XLookupChars && status != XLookupBoth)) {
                length = 0;
            }
            if (status == XLookupChars) {
                // For XLookupChars the symbol is reset, so that only the text counts and the
                // switch falls to its default case.
                symbol = NoSymbol;
            }
        } else {
            char latin[8];
            // The Latin-1 text XLookupString gives is wiped unused. The text is rebuilt from the
            // symbol by KeysymText instead.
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
                // In the change dialog, Enter in the first field moves focus to the second. In the
                // second field, or in the single-field dialog, it confirms.
                if (confirm_ && focus_ == 0) {
                    focus_ = 1;
                } else {
                    answer = Confirm();
                }
                break;
            case XK_Tab:
            case XK_ISO_Left_Tab:
                if (confirm_) {
                    // focus_ toggles between 0 and 1.
                    focus_ = 1 - focus_;
                }
                break;
            case XK_BackSpace:
                fields_[focus_]->RemoveLast();
                break;
            default:
                // Keys held with Ctrl or Alt (Mod1) add nothing, and text that does not fit is
                // dropped whole by Append.
                if ((key.state & (ControlMask | Mod1Mask)) == 0 && IsPrintable(typed)) {
                    fields_[focus_]->Append(typed);
                }
                break;
        }
        // The typed text is wiped. dirty_ lets Run redraw once the queue holds no more of the
        // dialog's events.
        explicit_bzero(text, sizeof text);
        dirty_ = true;
        return answer;
    }

    void Click(int x, int y) {
        // A click in a field moves focus to it. A click on a button only marks it pressed; the
        // answer comes on release, in Handle.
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
        Draw();
    }

    // OK: with two fields they must match; else both are emptied and the
    // dialog says so.
    Answer Confirm() {
        // SameSecret runs over the whole buffer rather than stopping at the first differing byte.
        if (!confirm_ || SameSecret(*fields_[0], *fields_[1])) {
            return Answer::Ok;
        }
        fields_[0]->Clear();
        fields_[1]->Clear();
        focus_ = 0;
        // mismatch_ is never reset, so the message stays until the dialog ends.
        mismatch_ = true;
        Draw();
        return Answer::Pending;
    }

    // On a bare X server nothing gives the dialog the keyboard: it takes it.
    // A window manager is asked to activate it as well.
    void TakeFocus() {
        Display* dpy = x11::display();
        {
            x11::ErrorTrap trap;
            // The trap catches the error XSetInputFocus gives for a window that is not yet
            // viewable, and focused_ records whether focus was taken.
            XSetInputFocus(dpy, window_, RevertToPointerRoot, CurrentTime);
            focused_ = !trap.failed();
        }
        XEvent activate{};
        activate.xclient.type = ClientMessage;
        activate.xclient.window = window_;
        activate.xclient.message_type = x11::atom("_NET_ACTIVE_WINDOW");
        activate.xclient.format = 32;
        // Source indication 2 marks the request as coming from a pager, that is, direct user
        // action, which window managers honour more readily than an application's own request.
        activate.xclient.data.l[0] = 2;
        activate.xclient.data.l[1] = CurrentTime;
        // The message goes to the root with the substructure masks, as window-manager messages of
        // the EWMH are sent.
        XSendEvent(dpy, x11::root(), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &activate);
        XFlush(dpy);
    }

    void DrawButton(const Rect& rect, std::string_view label) {
        Display* dpy = x11::display();
        XSetForeground(dpy, gc_, palette_.Pixel(pressed_ == &rect ? kButtonPressed : kButtonFace));
        XFillRectangle(dpy, window_, gc_, rect.x, rect.y, static_cast<unsigned>(rect.width),
                       static_cast<unsigned>(rect.height));
        XSetForeground(dpy, gc_, palette_.Pixel(kFocusBorder));
        // Width and height minus one keep the outline inside the rectangle's own pixels.
        XDrawRectangle(dpy, window_, gc_, rect.x, rect.y, static_cast<unsigned>(rect.width - 1),
                       static_cast<unsigned>(rect.height - 1));
        x11::TextSize size = x11::MeasureText(kTextStyle, label);
        // The label is centred: with an 80-pixel button and a 30-pixel label, it starts 25 pixels
        // in.
        DrawString(kTextStyle, rect.x + (rect.width - size.width) / 2,
                   rect.y + (rect.height - size.height) / 2, label);
    }

    void DrawString(const x11::TextStyle& style, int x, int y, std::string_view text) {
        Display* dpy = x11::display();
        int screen = x11::screen();
        // Text uses the screen's default visual and colormap, which the window shares because it
        // was created with CopyFromParent under the root.
        x11::DrawText(window_, DefaultVisual(dpy, screen), DefaultColormap(dpy, screen), style, x,
                      y, text);
    }

    void Draw() {
        Display* dpy = x11::display();
        XClearWindow(dpy, window_);
        const char* labels[2] = {confirm_ ? "New password:" : "Password:", "Confirm new password:"};
        for (int i = 0; i < (confirm_ ? 2 : 1); ++i) {
            DrawString(kTextStyle, kMargin, layout_.labelY[i], labels[i]);
            const Rect& field = layout_.field[i];
            XSetForeground(dpy, gc_, palette_.Pixel(kFieldFace));
            XFillRectangle(dpy, window_, gc_, field.x, field.y, static_cast<unsigned>(field.width),
                           static_cast<unsigned>(field.height));
            XSetForeground(dpy, gc_, palette_.Pixel(i == focus_ ? kFocusBorder : kFieldBorder));
            XDrawRectangle(dpy, window_, gc_, field.x, field.y,
                           static_cast<unsigned>(field.width - 1),
                           static_cast<unsigned>(field.height - 1));
            // As many bullets as characters, as far as the field shows them.
            std::size_t count = std::min(fields_[i]->Characters(), layout_.maxBullets);
            std::string bullets;
            for (std::size_t n = 0; n < count; ++n) {
                bullets += kBullet;
            }
            x11::TextSize size = x11::MeasureText(kBulletStyle, bullets);
            // The bullets are centred vertically: a 26-pixel field with 17-pixel lines puts them 4
            // pixels below the top.
            int textY = field.y + (field.height - x11::LineHeight(kBulletStyle)) / 2;
            if (!bullets.empty()) {
                DrawString(kBulletStyle, field.x + 6, textY, bullets);
            }
            if (i == focus_) {
                XSetForeground(dpy, gc_, palette_.Pixel(kCaret));
                // The caret sits one pixel after the bullets and runs from 5 pixels below the
                // field's top to 6 above its bottom.
                int caretX = field.x + 6 + size.width + 1;
                XDrawLine(dpy, window_, gc_, caretX, field.y + 5, caretX,
                          field.y + field.height - 6);
            }
        }
        if (mismatch_) {
            DrawString(kMessageStyle, kMargin, layout_.messageY, layout_.message);
        }
        DrawButton(layout_.ok, "OK");
        DrawButton(layout_.cancel, "Cancel");
        // A round trip after each picture: however many keys come, the
        // requests never run far ahead of the server's replies.
        XSync(dpy, False);
        dirty_ = false;
    }

    bool confirm_;
    Secret* fields_[2];
    Palette palette_;
    Window window_ = 0;
    GC gc_ = nullptr;
    XIM im_ = nullptr;
    XIC ic_ = nullptr;
    // Index of the field with the keyboard, 0 or 1. It only becomes 1 in the change dialog.
    int focus_ = 0;
    // True once XSetInputFocus to the dialog has succeeded. It decides whether Run hands the old
    // focus back.
    bool focused_ = false;
    bool destroyed_ = false;
    bool mismatch_ = false;
    bool dirty_ = false;
    // Written only by NoteOfWindow during EventWaiting.
    bool waiting_ = false;
    // Points at layout_.ok or layout_.cancel, which stay where they are because layout_ is const.
    const Rect* pressed_ = nullptr;
    const DialogLayout layout_;
};

}  // namespace

// Computed with LayOut(true), just as the change dialog does, so the box matches where the dialog
// draws the message. The bottom edge comes from the measured height of the joined lines.
MismatchMessagePlace MismatchMessageLayout() {
    const DialogLayout layout = LayOut(true);
    MismatchMessagePlace place;
    place.text = kMismatchMessage;
    place.lines = layout.messageLines;
    place.style = kMessageStyle;
    place.left = kMargin;
    place.top = layout.messageY;
    place.right = kWidth - kMargin;
    place.bottom = layout.messageY + x11::MeasureText(kMessageStyle, layout.message).height;
    place.dialogWidth = kWidth;
    place.buttonsTop = layout.ok.y;
    return place;
}

bool RunPasswordDialog(HWND owner, std::string_view title, bool confirm, Secret& first,
                       Secret& second) {
    // Both secrets are wiped first, so a dialog always starts with empty fields, and when there is
    // no display the caller gets false with both secrets empty.
    first.Clear();
    second.Clear();
    if (!x11::IsOpen()) {
        return false;
    }
    Dialog dialog(owner, title, confirm, first, second);
    return dialog.Run();
}

}  // namespace platform
