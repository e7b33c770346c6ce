// Places and sizes of the program's windows, and the one setter of a record's.
#include "platform/x11/geometry.h"

#include <algorithm>
#include <cmath>

#include "platform/app.h"
#include "platform/x11/connection.h"
#include "platform/x11/windows.h"

namespace platform {

// Stores the place and size and flags them as set; nothing here clears that flag again.
void WindowState::SetGeometry(const WindowGeometry& geometry) {
    geometry_ = geometry;
    geometrySet_ = true;
}

namespace x11 {

double TppX() {
    return Screen::TwipsPerPixelX();
}
double TppY() {
    return Screen::TwipsPerPixelY();
}

// In Pixels mode the value passes through; any other mode divides by twips per pixel and rounds
// halves away from zero: 1440 at 15 gives 96, and 7.5 pixels becomes 8.
int ToPixels(double value, ScaleMode mode, double twipsPerPixel) {
    double pixels = mode == ScaleMode::Pixels ? value : value / twipsPerPixel;
    return static_cast<int>(std::lround(pixels));
}

// Undoes ToPixels without rounding: 96 pixels at 15 twips per pixel give 1440.
double FromPixels(int pixels, ScaleMode mode, double twipsPerPixel) {
    return mode == ScaleMode::Pixels ? pixels : pixels * twipsPerPixel;
}

int ScreenWidthPixels() {
    return DisplayWidth(display(), screen());
}
int ScreenHeightPixels() {
    return DisplayHeight(display(), screen());
}

// Takes the border off both sides and clamps at zero: width 10 with border 6 gives 0, not -2.
int InnerWidth(const WindowState& state) {
    return std::max(0, state.geometry().width - 2 * state.border);
}
int InnerHeight(const WindowState& state) {
    return std::max(0, state.geometry().height - 2 * state.border);
}

}  // namespace x11
}  // namespace platform
