// Picture boxes' backgrounds, and colours as the pixel values of a visual.
// Internal to the layer: nothing outside platform/ (and its tests) includes it.
#pragma once

#include <X11/Xlib.h>

#include "platform/forms.h"

namespace platform {

struct WindowState;

namespace x11 {

// The pixel value of a colour in a visual.
unsigned long PixelOf(Visual* visual, Colormap colormap, Color colour);

// Draws the box's picture at its own size from the top-left corner on the
// background colour, as the window's background, so that the server keeps it.
void UpdateBackground(WindowState& state);

}  // namespace x11
}  // namespace platform
