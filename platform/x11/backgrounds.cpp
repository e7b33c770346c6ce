// Picture boxes' backgrounds drawn once for the server to keep, and the
// conversion of colours to pixel values.
#include "platform/x11/backgrounds.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/picture.h"
#include "platform/x11/connection.h"
#include "platform/x11/geometry.h"
#include "platform/x11/windows.h"

namespace platform::x11 {

// Builds a pixmap the size of the inner area, fills it with the back colour, copies the picture's
// top-left overlap onto it, and installs it as the window background. Every path past the first
// check clears backgroundStale, so the work runs only once per change.
void UpdateBackground(WindowState& state) {
    if (state.window == None || state.gone || state.box == nullptr || !state.backgroundStale) {
        return;
    }
    const PictureBoxSettings& settings = state.box->Settings();
    // With nothing to draw, the flag is cleared but any background pixmap already installed is
    // left in place.
    if (settings.openGLSurface || settings.picture == nullptr || settings.picture->Empty()) {
        state.backgroundStale = false;
        return;
    }
    Display* display = x11::display();
    const Picture& picture = *settings.picture;
    // XCreatePixmap needs a non-zero width and height, so an empty inner area still gets a 1x1
    // pixmap.
    int width = std::max(1, InnerWidth(state));
    int height = std::max(1, InnerHeight(state));
    Pixmap pixmap =
        XCreatePixmap(display, state.window, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), static_cast<unsigned>(state.depth));
    GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XSetForeground(display, gc, PixelOf(state.visual, state.colormap, settings.backColor));
    XFillRectangle(display, pixmap, gc, 0, 0, static_cast<unsigned>(width),
                   static_cast<unsigned>(height));
    // Only the overlap is copied. For example, a 200x100 box with a 300x50 picture copies 200x50,
    // and the rest shows the back colour.
    int drawWidth = std::min(width, picture.Width());
    int drawHeight = std::min(height, picture.Height());
    const auto& rgb = picture.Rgb();
    // The picture is read as 3 bytes per pixel, row by row. A buffer shorter than Width*Height*3
    // leaves only the fill.
    if (drawWidth > 0 && drawHeight > 0 &&
        rgb.size() >= static_cast<std::size_t>(picture.Width()) *
                          static_cast<std::size_t>(picture.Height()) * 3) {
        XImage* image = XCreateImage(display, state.visual, static_cast<unsigned>(state.depth),
                                     ZPixmap, 0, nullptr, static_cast<unsigned>(drawWidth),
                                     static_cast<unsigned>(drawHeight), 32, 0);
        if (image != nullptr) {
            // The image was created without data, so its buffer is sized here from the
            // bytes_per_line that Xlib chose. XDestroyImage later frees it together with the
            // image.
            image->data =
                static_cast<char*>(std::malloc(static_cast<std::size_t>(image->bytes_per_line) *
                                               static_cast<std::size_t>(drawHeight)));
            for (int y = 0; y < drawHeight; ++y) {
                const std::uint8_t* row =
                    rgb.data() +
                    static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.Width()) * 3;
                for (int x = 0; x < drawWidth; ++x) {
                    const std::uint8_t* p = row + static_cast<std::size_t>(x) * 3;
                    // Packs the pixel as 0xRRGGBB, the same layout PixelOf takes apart.
                    Color colour =
                        (static_cast<Color>(p[0]) << 16) | (static_cast<Color>(p[1]) << 8) | p[2];
                    XPutPixel(image, x, y, PixelOf(state.visual, state.colormap, colour));
                }
            }
            XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(drawWidth),
                      static_cast<unsigned>(drawHeight));
            XDestroyImage(image);
        }
    }
    XFreeGC(display, gc);
    // The new pixmap goes in before the old one is freed, so the window's background never names a
    // freed pixmap.
    XSetWindowBackgroundPixmap(display, state.window, pixmap);
    if (state.background != None) {
        XFreePixmap(display, state.background);
    }
    state.background = pixmap;
    state.backgroundStale = false;
}

// A TrueColor visual gets its pixel from its channel masks without asking the server. Any other
// visual allocates a colormap cell.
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
            // shift is the mask's lowest set bit and bits is the width of its run. For mask
            // 0xF800, shift is 11 and bits is 5, so 0xFF becomes 0xFF>>3 = 31, and 31<<11 =
            // 0xF800.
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
    // Multiplying by 257 stretches 0..255 onto XColor's 0..65535, so 0xFF becomes 0xFFFF.
    entry.red = static_cast<unsigned short>(red * 257);
    entry.green = static_cast<unsigned short>(green * 257);
    entry.blue = static_cast<unsigned short>(blue * 257);
    entry.flags = DoRed | DoGreen | DoBlue;
    if (XAllocColor(display(), colormap, &entry) != 0) {
        return entry.pixel;
    }
    // When no cell can be allocated, kBlack falls back to the screen's black pixel and every other
    // colour to white.
    return colour == kBlack ? BlackPixel(display(), screen()) : WhitePixel(display(), screen());
}

}  // namespace platform::x11
