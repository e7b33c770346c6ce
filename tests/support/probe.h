// Looking at the program from outside, as another X client: the window tree,
// properties, geometry, screenshots and close requests.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// A screenshot: rows top-down of red, green, blue bytes.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    Rgb At(int x, int y) const;
    // Writes a binary PPM file, for looking at a failed case.
    void SavePpm(const std::string& path) const;
};

// Distance between two colours: the largest difference of one channel.
int ColourDistance(Rgb a, Rgb b);

// Pixels (every second one each way) that differ by more than a little
// between two screenshots of the viewer, in the band of rows 20 to 220: near
// the top, where neither the quality notice nor the help picture lies.
int ChangedInTopBand(const Image& a, const Image& b);

// The contents of `window` (the root by default) as they stand on the screen.
Image Capture(Display* display, Window window = None);

// Every window whose WM_NAME or _NET_WM_NAME equals `title`, anywhere in the tree.
std::vector<Window> FindWindowsByTitle(Display* display, const std::string& title);
std::optional<Window> FindWindowByTitle(Display* display, const std::string& title);

struct Geometry {
    int x = 0, y = 0;  // relative to the root
    int width = 0, height = 0;
    bool viewable = false;
};
std::optional<Geometry> GetGeometry(Display* display, Window window);

// The window that bears the program's caption, once it is on the screen
// (viewable) and `also`, when given, holds for it; nullopt when none is
// within `timeout`.
std::optional<Window> WaitForShownCaption(
    Display* display, std::chrono::milliseconds timeout = std::chrono::seconds(30),
    const std::function<bool(Window, const Geometry&)>& also = nullptr);

// The parent of a window, None when it is gone.
Window ParentOf(Display* display, Window window);
std::vector<Window> ChildrenOf(Display* display, Window window);

// Atom names in a property of ATOM type (for example _NET_WM_STATE).
std::vector<std::string> AtomListProperty(Display* display, Window window, const char* name);
// A text property (UTF8_STRING or STRING), empty when missing.
std::string TextProperty(Display* display, Window window, const char* name);

// Sends a WM_PROTOCOLS / WM_DELETE_WINDOW client message, as a window manager
// or a host does.
void SendCloseRequest(Display* display, Window window);

// The window that holds the input focus (None, PointerRoot as 1, or a window).
Window FocusWindow(Display* display);

}  // namespace testsupport
