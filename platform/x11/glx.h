// Device contexts and the GLX side of OpenGL surfaces.
// Internal to the layer: nothing outside platform/ (and its tests) includes it.
#pragma once

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <utility>
#include <vector>

#include "platform/palette.h"
#include "platform/types.h"

namespace platform {

// An OpenGL rendering context (HGLRC).
struct RenderingContext {
    GLXContext context = nullptr;
    GLXFBConfig config = nullptr;
};

// A logical palette (HPALETTE).
struct Palette {
    std::vector<PALETTEENTRY> entries;
    // The colormaps made for it, one per visual.
    std::vector<std::pair<VisualID, Colormap>> colormaps;
};

// A window's drawing handle: the window, once set its pixel format, and the
// palette selected into it.
struct DeviceContext {
    Window window = None;
    int format = 0;
    GLXFBConfig config = nullptr;
    Palette* palette = nullptr;
};

}  // namespace platform

namespace platform::x11 {

// The visual for OpenGL surfaces: that of the config chosen for the
// program's standard request (double buffer, RGBA, 8/8/8, alpha 0, depth 24,
// stencil 0, accumulation 0; exact match first, else closest; depth-24
// TrueColor only: a 32-bit ARGB visual fails at the first swap). nullptr when
// the server has no GLX. Owned by the layer.
XVisualInfo* OpenGLSurfaceVisual();

// One device context per window, made and deleted by the form runtime.
DeviceContext* NewDeviceContext(Window window);
void DeleteDeviceContext(DeviceContext* dc);

}  // namespace platform::x11
