// The layer's one state object, and the end of the layer.
#include "platform/x11/layer.h"

#include "platform/app.h"
#include "platform/forms.h"
#include "platform/x11/connection.h"
#include "platform/x11/glx.h"
#include "platform/x11/windows.h"

namespace platform {

namespace x11 {

namespace {

// Never destroyed at the end of the process: a form of static storage may let
// its windows go after every other static object has gone. Terminate
// destroys it.
Layer* gLayer = nullptr;

// Frees what the layer made on the server, before the connection closes.
void ReleaseServerResources(Layer& state) {
    Display* d = state.connection.display;
    ErrorTrap trap;  // a window may already have gone with a foreign parent
    // Forms still loaded lose their windows without events, as when the
    // process ends.
    for (Form* form : LoadedForms()) {
        DiscardWindows(*form);
    }
    if (!state.glx.contexts.empty()) {
        glXMakeContextCurrent(d, None, None, nullptr);
        for (const auto& context : state.glx.contexts) {
            glXDestroyContext(d, context->context);
        }
    }
    if (state.glx.surfaceVisual && *state.glx.surfaceVisual != nullptr) {
        XFree(*state.glx.surfaceVisual);
    }
    for (const auto& palette : state.palettes) {
        for (const auto& [visual, colormap] : palette->colormaps) {
            XFreeColormap(d, colormap);
        }
    }
    // Xft keeps closed fonts for reuse and would free them only inside
    // XCloseDisplay, after Xrender has let go of the display: with no room
    // kept, a closed font goes at once.
    if (FcPattern* defaults = FcPatternCreate()) {
        FcPatternAddInteger(defaults, XFT_MAX_UNREF_FONTS, 0);
        XftDefaultSet(d, defaults);
    }
    for (const auto& [key, font] : state.text.fonts) {
        if (font != nullptr) {
            XftFontClose(d, font);
        }
    }
    if (state.cursor.invisible != None) {
        XFreeCursor(d, state.cursor.invisible);
    }
    if (state.topmost.watchingRoot) {
        XSelectInput(d, root(), NoEventMask);
    }
    XSync(d, False);
}

}  // namespace

Layer::Layer() = default;
Layer::~Layer() = default;

Layer& layer() {
    if (gLayer == nullptr) {
        gLayer = new Layer;
    }
    return *gLayer;
}

bool LayerExists() {
    return gLayer != nullptr;
}

}  // namespace x11

void Terminate() {
    if (!x11::LayerExists()) {
        return;
    }
    x11::Layer& state = x11::layer();
    if (Display* d = state.connection.display) {
        x11::ReleaseServerResources(state);
        state.connection.display = nullptr;
        XCloseDisplay(d);
    }
    delete x11::gLayer;
    x11::gLayer = nullptr;
}

}  // namespace platform
