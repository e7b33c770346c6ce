// Text on X drawables with Xft and fontconfig, and the screen's logical DPI.
// Internal to the layer: nothing outside platform/ (and its tests) includes it.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// Breaks UTF-8 text into lines at '\n' and between words so that no line is
// wider than `maxWidth` in the style; a word wider than that is cut between
// characters. At most `maxLines`: when more would be needed, the last one
// ends in an ellipsis.
std::vector<std::string> WrapText(const TextStyle& style, std::string_view text, int maxWidth,
                                  std::size_t maxLines);

// The height of one line of the style, in pixels.
int LineHeight(const TextStyle& style);

// The screen's measured DPI: the Xft.dpi resource (XResourceManagerString
// of the display) when set, else from the screen's width in pixels and
// millimetres. Read once and cached after x11::Open; 96 before.
double MeasuredDpi();

// Twips per pixel, a whole number: TwipsPerPixelFor(MeasuredDpi()). Every
// conversion between twips and pixels uses it.
int TwipsPerPixel();

// The screen's logical DPI: 1440 / TwipsPerPixel(), so that 1440 divided by
// it is the whole-number factor exactly.
double ScreenDpi();

// A font's size in whole pixels at the screen's logical DPI: points * DPI / 72.
int PointsToPixels(double points);

}  // namespace platform::x11
