// Text on X drawables with Xft and fontconfig, and the screen's logical DPI.
// Internal to the layer: only files in this folder include it.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::x11 {

// A font and colour. Points become pixels at the screen's DPI.
struct TextStyle {
    std::string font = "Times New Roman";
    double points = 8.25;
    bool bold = false;
    bool italic = false;
    std::uint32_t colour = 0x000000;  // 0xRRGGBB
};

// True for the second and later bytes of a UTF-8 character.
inline bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

struct TextSize {
    int width = 0;
    int height = 0;
};

// Draws UTF-8 text with its top-left corner at (x, y) (the line's ascent
// below y) on a drawable. Lines break at '\n'. Returns the size it covers.
TextSize DrawText(Drawable target, Visual* visual, Colormap colormap, const TextStyle& style, int x,
                  int y, std::string_view utf8);

// The size DrawText would cover: the widest line's advance, and the line
// height (ascent + descent) times the number of lines.
TextSize MeasureText(const TextStyle& style, std::string_view utf8);

// The height of one line of the style, in pixels.
int LineHeight(const TextStyle& style);

// The screen's logical DPI: the Xft.dpi resource (XResourceManagerString of
// the display) when set, else from the screen's width in pixels and
// millimetres, rounded to a whole number. Read once and cached after
// x11::Open; 96 before.
double ScreenDpi();

// A font's size in whole pixels at the screen's DPI: points * DPI / 72.
int PointsToPixels(double points);

}  // namespace platform::x11
