// Places and sizes of the program's windows: twips, pixels and the screen.
// Internal to the layer: nothing outside platform/ (and its tests) includes it.
#pragma once

#include "platform/forms.h"

namespace platform {

struct WindowState;

namespace x11 {

// Twips per pixel across and down.
double TppX();
double TppY();

// A length in the container's scale mode as whole pixels, and back.
int ToPixels(double value, ScaleMode mode, double twipsPerPixel);
double FromPixels(int pixels, ScaleMode mode, double twipsPerPixel);

// The screen's size in pixels.
int ScreenWidthPixels();
int ScreenHeightPixels();

// The inner size of a window in pixels: a box's border takes from its outer size.
int InnerWidth(const WindowState& state);
int InnerHeight(const WindowState& state);

}  // namespace x11
}  // namespace platform
