// The small modal windows of the layer (the message box, the password
// dialog): their window and hints, colours, keyboard focus, and the modal
// loop that serves them. Each kind keeps only its layout, keys and drawing.
// While one is up, its events go through the one event path like every
// other window's, and the program's other windows get only their
// exposures, size changes and destruction; their input, close requests and
// every timer wait until it is closed.
// Internal to the layer: nothing outside platform/ (and its tests) includes it.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "platform/x11/text.h"

namespace platform::x11 {

// The look that the modal windows share.
constexpr int kDialogMargin = 16;
constexpr int kDialogButtonWidth = 80;
constexpr int kDialogButtonHeight = 26;
constexpr std::uint32_t kDialogBackground = 0xF0F0F0;
constexpr std::uint32_t kDialogAccent = 0x0078D7;  // button frames, the focused field
inline const TextStyle kDialogTextStyle{"DejaVu Sans", 10.0, false, false, 0x000000};

// A place in a modal window, in its pixels.
struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool Contains(int px, int py) const {
        return px >= x && px < x + width && py >= y && py < y + height;
    }
};

// One modal window; each kind derives from it and gives its drawing, keys
// and clicks.
class ModalWindow {
public:
    virtual ~ModalWindow();
    ModalWindow(const ModalWindow&) = delete;
    ModalWindow& operator=(const ModalWindow&) = delete;

    // Shows the window, takes the keyboard and serves events until the
    // window ends its loop (EndModal, a close request, its destruction);
    // then hides it and gives the keyboard back to where it was.
    void RunModal();

    // One event of this window, from the event path.
    void Handle(XEvent& event);

    // Draws the window when something asked for it since the last picture.
    void DrawIfInvalid();

    Window window() const { return window_; }

protected:
    ModalWindow() = default;

    // Creates the window, centred on the screen with a fixed size, as a
    // dialog above the program's topmost windows; transient for `owner`
    // while that window exists (None: on its own).
    void Create(std::string_view title, int width, int height, Window owner);

    // Ends the modal loop once the event at hand is handled.
    void EndModal() { ended_ = true; }
    // Draws the window once the events at hand are handled.
    void Invalidate() { invalid_ = true; }

    GC gc() const { return gc_; }
    // The pixel of a colour on the default colormap, allocated once.
    unsigned long Pixel(std::uint32_t rgb);
    void DrawString(const TextStyle& style, int x, int y, std::string_view text);
    // A push button: its face (lighter while pressed), its frame, its label
    // centred.
    void DrawButton(const Rect& rect, std::string_view label, bool pressed);

    virtual void Draw() = 0;
    virtual void OnKey(XKeyEvent& key) = 0;
    // The first button, pressed or released, in the window's coordinates.
    virtual void OnPress(int x, int y) = 0;
    virtual void OnRelease(int x, int y) = 0;

private:
    void SetOwner(Window owner);
    void TakeFocus();

    Window window_ = None;
    GC gc_ = nullptr;
    Colormap colormap_ = None;
    std::map<std::uint32_t, unsigned long> colours_;
    std::vector<unsigned long> allocated_;
    bool focused_ = false;
    bool destroyed_ = false;
    bool invalid_ = false;
    bool ended_ = false;
};

// The modal window that `window` is, null for any other window.
ModalWindow* FindModalWindow(Window window);

// The modal window that serves the user now: the one made last.
ModalWindow* TopModalWindow();

}  // namespace platform::x11
