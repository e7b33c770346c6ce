// Probes of the window tree and the screen from another X client.
#include "tests/support/probe.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "common/window_caption.h"
#include "tests/support/xserver.h"

namespace testsupport {

namespace {

// Errors of the probe's own requests (a window that vanished) are expected.
int IgnoreErrors(Display*, XErrorEvent*) {
    // Returning 0 makes Xlib drop the error instead of passing it to its default handler, which
    // exits the process.
    return 0;
}

// Swaps the process-wide error handler for its scope. The constructor syncs first, so errors of
// earlier requests still reach the previous handler; the destructor syncs, so errors of the
// requests made in scope arrive while they are still ignored.
struct QuietErrors {
    QuietErrors(Display* display) : display_(display) {
        XSync(display_, False);
        previous_ = XSetErrorHandler(IgnoreErrors);
    }
    ~QuietErrors() {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*);
};

// Counts the trailing zero bits of a channel mask: 0x00FF0000 gives 16, and a zero mask gives 0.
int ChannelShift(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Depth-first over the whole tree, starting window included, parent before children. A window
// matching both properties is added once.
void CollectByTitle(Display* display, Window window, const std::string& title,
                    std::vector<Window>& found) {
    if (TextProperty(display, window, "_NET_WM_NAME") == title ||
        TextProperty(display, window, "WM_NAME") == title) {
        found.push_back(window);
    }
    for (Window child : ChildrenOf(display, window)) {
        CollectByTitle(display, child, title, found);
    }
}

}  // namespace

Rgb Image::At(int x, int y) const {
    size_t offset =
        (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return {rgb[offset], rgb[offset + 1], rgb[offset + 2]};
}

void Image::SavePpm(const std::string& path) const {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
}

int ColourDistance(Rgb a, Rgb b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

int ChangedInTopBand(const Image& a, const Image& b) {
    int changed = 0;
    // Samples rows 20, 22 up to 218 and every second column of a. Both images must be at least 220
    // rows tall, and b at least as wide as a. A sample counts when one channel differs by more
    // than 8.
    for (int y = 20; y < 220; y += 2) {
        for (int x = 0; x < a.width; x += 2) {
            changed += ColourDistance(a.At(x, y), b.At(x, y)) > 8 ? 1 : 0;
        }
    }
    return changed;
}

Image Capture(Display* display, Window window) {
    if (window == None) {
        window = DefaultRootWindow(display);
    }
    Image image;
    XWindowAttributes attributes;
    // Errors for a vanished window are ignored, and either failure below returns an empty 0 x 0
    // image.
    QuietErrors quiet(display);
    if (XGetWindowAttributes(display, window, &attributes) == 0) {
        return image;
    }
    XImage* raw = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (raw == nullptr) {
        return image;
    }
    image.width = attributes.width;
    image.height = attributes.height;
    image.rgb.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3);
    // Masking a pixel and shifting the channel down to bit 0 gives its value: mask 0xFF00 on pixel
    // 0x123456 gives 0x3400 >> 8 = 0x34.
    int redShift = ChannelShift(raw->red_mask);
    int greenShift = ChannelShift(raw->green_mask);
    int blueShift = ChannelShift(raw->blue_mask);
    size_t offset = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            unsigned long pixel = XGetPixel(raw, x, y);
            image.rgb[offset++] = static_cast<std::uint8_t>((pixel & raw->red_mask) >> redShift);
            image.rgb[offset++] =
                static_cast<std::uint8_t>((pixel & raw->green_mask) >> greenShift);
            image.rgb[offset++] = static_cast<std::uint8_t>((pixel & raw->blue_mask) >> blueShift);
        }
    }
    XDestroyImage(raw);
    return image;
}

std::vector<Window> FindWindowsByTitle(Display* display, const std::string& title) {
    std::vector<Window> found;
    CollectByTitle(display, DefaultRootWindow(display), title, found);
    return found;
}

std::optional<Window> FindWindowByTitle(Display* display, const std::string& title) {
    auto found = FindWindowsByTitle(display, title);
    if (found.empty()) {
        return std::nullopt;
    }
    // The first match in depth-first order, so a parent bearing the title wins over its children.
    return found.front();
}

std::optional<Window> WaitForShownCaption(
    Display* display, std::chrono::milliseconds timeout,
    const std::function<bool(Window, const Geometry&)>& also) {
    std::optional<Window> found;
    // Searches the tree again on every poll, since the window may be created, named or mapped in
    // between. The first viewable match that passes `also` ends the wait.
    WaitUntil(
        [&] {
            for (Window window : FindWindowsByTitle(display, WindowCaption)) {
                auto geometry = GetGeometry(display, window);
                if (geometry && geometry->viewable && (!also || also(window, *geometry))) {
                    found = window;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

std::optional<Geometry> GetGeometry(Display* display, Window window) {
    QuietErrors quiet(display);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0) {
        return std::nullopt;
    }
    Geometry geometry;
    Window child = None;
    // Translating the window's origin to the root gives its root position even when it lies inside
    // a frame.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &geometry.x,
                          &geometry.y, &child);
    geometry.width = attributes.width;
    geometry.height = attributes.height;
    // IsViewable needs the window and all its ancestors mapped, so an unmapped frame makes this
    // false.
    geometry.viewable = attributes.map_state == IsViewable;
    return geometry;
}

Window ParentOf(Display* display, Window window) {
    QuietErrors quiet(display);
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    // A zero status means the window is gone, reported as None.
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) {
        return None;
    }
    if (children != nullptr) {
        XFree(children);
    }
    return parent;
}

std::vector<Window> ChildrenOf(Display* display, Window window) {
    QuietErrors quiet(display);
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> result;
    if (XQueryTree(display, window, &root, &parent, &children, &count) != 0) {
        // The children come in stacking order, bottom-most first.
        result.assign(children, children + count);
    }
    if (children != nullptr) {
        XFree(children);
    }
    return result;
}

std::vector<std::string> AtomListProperty(Display* display, Window window, const char* name) {
    QuietErrors quiet(display);
    std::vector<std::string> result;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads at most 1024 longs. Only a 32-bit ATOM property is decoded; anything else gives an
    // empty list.
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False,
                           XA_ATOM, &type, &format, &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
        auto* atoms = reinterpret_cast<Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            char* atomName = XGetAtomName(display, atoms[i]);
            if (atomName != nullptr) {
                result.emplace_back(atomName);
                XFree(atomName);
            }
        }
    }
    if (data != nullptr) {
        XFree(data);
    }
    return result;
}

std::string TextProperty(Display* display, Window window, const char* name) {
    QuietErrors quiet(display);
    std::string result;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Any 8-bit property of up to 4096 longs (16384 bytes) is taken as bytes, whatever its type. A
    // missing property or another format gives an empty string.
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data != nullptr && format == 8) {
        result.assign(reinterpret_cast<char*>(data), count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return result;
}

void SendCloseRequest(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    QuietErrors quiet(display);
    // With an empty event mask the event goes only to the client that created the window.
    XSendEvent(display, window, False, NoEventMask, &event);
}

Window FocusWindow(Display* display) {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus;
}

}  // namespace testsupport
