// Labels: drawn by the layer on their container's window at each paint.
#include <X11/Xlib.h>

#include <algorithm>

#include "platform/forms.h"
#include "platform/x11/backgrounds.h"
#include "platform/x11/connection.h"
#include "platform/x11/geometry.h"
#include "platform/x11/text.h"
#include "platform/x11/windows.h"

namespace platform::x11 {

// Paints every Label among the container's direct controls straight onto the container's window,
// skipping the whole pass when there is no window, the window is gone, there is no container, or
// the picture box draws through an OpenGL surface. Each label's font settings become a TextStyle,
// and its left and top are turned into pixels by the container's scale mode and TppX or TppY. An
// opaque label first gets a rectangle of its back colour, sized to the measured caption and
// clamped to zero, using a GC made and freed for that label alone. The caption is drawn over it.
void PaintLabels(WindowState& state) {
    if (state.window == None || state.gone || state.container == nullptr) {
        return;
    }
    if (state.box != nullptr && state.box->Settings().openGLSurface) {
        return;
    }
    ScaleMode mode = state.container->Scale();
    for (Control* control : state.container->Controls()) {
        auto* label = dynamic_cast<Label*>(control);
        if (label == nullptr) {
            continue;
        }
        const LabelSettings& settings = label->Settings();
        TextStyle style;
        style.font = settings.fontName;
        style.points = settings.fontSize;
        style.bold = settings.bold;
        style.italic = settings.italic;
        style.colour = settings.foreColor;
        int x = ToPixels(settings.left, mode, TppX());
        int y = ToPixels(settings.top, mode, TppY());
        if (!settings.transparent) {
            TextSize size = MeasureText(style, settings.caption);
            GC gc = XCreateGC(display(), state.window, 0, nullptr);
            XSetForeground(display(), gc,
                           PixelOf(state.visual, state.colormap, settings.backColor));
            XFillRectangle(display(), state.window, gc, x, y,
                           static_cast<unsigned>(std::max(0, size.width)),
                           static_cast<unsigned>(std::max(0, size.height)));
            XFreeGC(display(), gc);
        }
        DrawText(state.window, state.visual, state.colormap, style, x, y, settings.caption);
    }
}

}  // namespace platform::x11
