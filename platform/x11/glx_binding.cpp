// The OpenGL binding over GLX: pixel formats are GLX framebuffer configs,
// numbered from 1 in the order glXGetFBConfigs lists them.
#include <GL/glx.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "platform/opengl.h"
#include "platform/x11/connection.h"
#include "platform/x11/glx.h"
#include "platform/x11/layer.h"
#include "platform/x11/windows.h"

namespace platform {

namespace {

constexpr BOOL kTrue = 1;
constexpr BOOL kFalse = 0;
constexpr std::uint32_t kStereo = 0x00000002;
constexpr std::uint32_t kDoubleBufferDontCare = 0x40000000;
constexpr std::uint32_t kStereoDontCare = 0x80000000;
constexpr std::uint8_t kTypeColourIndex = 1;

bool HasGlx() {
    if (!x11::IsOpen()) {
        return false;
    }
    std::optional<bool>& present = x11::layer().glx.present;
    if (!present) {
        int errorBase = 0;
        int eventBase = 0;
        present = glXQueryExtension(x11::display(), &errorBase, &eventBase) == True;
    }
    return *present;
}

// The server's configs, in the order that gives the pixel-format numbers;
// read once per connection.
const std::vector<GLXFBConfig>& Configs() {
    static const std::vector<GLXFBConfig> kNone;
    if (!HasGlx()) {
        return kNone;
    }
    auto& configs = x11::layer().glx.configs;
    if (!configs) {
        configs.emplace();
        x11::ErrorTrap trap;
        int count = 0;
        GLXFBConfig* list = glXGetFBConfigs(x11::display(), x11::screen(), &count);
        if (list != nullptr) {
            configs->assign(list, list + std::max(count, 0));
            XFree(list);
        }
    }
    return *configs;
}

GLXFBConfig ConfigAt(int format) {
    const auto& configs = Configs();
    if (format < 1 || static_cast<std::size_t>(format) > configs.size()) {
        return nullptr;
    }
    return configs[static_cast<std::size_t>(format) - 1];
}

int Attribute(GLXFBConfig config, int name) {
    int value = 0;
    if (glXGetFBConfigAttrib(x11::display(), config, name, &value) != Success) {
        return 0;
    }
    return value;
}

// Whether a config can be the surface of a window of this layer at all:
// window-drawable, of the asked pixel type, and on a TrueColor visual no
// deeper than 24 bits (an ARGB visual fails at the first swap).
bool Usable(GLXFBConfig config, const PIXELFORMATDESCRIPTOR& request) {
    if ((Attribute(config, GLX_DRAWABLE_TYPE) & GLX_WINDOW_BIT) == 0 ||
        Attribute(config, GLX_X_RENDERABLE) == 0) {
        return false;
    }
    int renderBit = request.iPixelType == kTypeColourIndex ? GLX_COLOR_INDEX_BIT : GLX_RGBA_BIT;
    if ((Attribute(config, GLX_RENDER_TYPE) & renderBit) == 0) {
        return false;
    }
    if (request.iPixelType != kTypeColourIndex &&
        Attribute(config, GLX_X_VISUAL_TYPE) != GLX_TRUE_COLOR) {
        return false;
    }
    XVisualInfo* visual = glXGetVisualFromFBConfig(x11::display(), config);
    if (visual == nullptr) {
        return false;
    }
    bool shallow = visual->depth <= 24;
    XFree(visual);
    if (!shallow) {
        return false;
    }
    if ((request.dwFlags & PFD_DOUBLEBUFFER) != 0 && Attribute(config, GLX_DOUBLEBUFFER) == 0) {
        return false;
    }
    if ((request.dwFlags & kStereo) != 0 && Attribute(config, GLX_STEREO) == 0) {
        return false;
    }
    return true;
}

// The red, green and blue bits that a request asks for: its own channel
// counts when it gives any, else its colour bits split the usual way.
std::tuple<int, int, int> ChannelBits(const PIXELFORMATDESCRIPTOR& request) {
    if (request.cRedBits != 0 || request.cGreenBits != 0 || request.cBlueBits != 0) {
        return {request.cRedBits, request.cGreenBits, request.cBlueBits};
    }
    switch (request.cColorBits) {
        case 0:
            return {0, 0, 0};
        case 15:
            return {5, 5, 5};
        case 16:
            return {5, 6, 5};
        case 32:
            return {8, 8, 8};
        default: {
            int each = request.cColorBits / 3;
            return {each, each, each};
        }
    }
}

// How far a config is from a request, compared in this order: how many asked
// values it falls short of and by how many bits, how many values it has that
// were not asked, whether it is a slow config, how many bits it has beyond
// the request, and its place in the list. An exact match scores all zero
// before the place.
using Score = std::tuple<int, int, int, int, int, int>;

Score Distance(GLXFBConfig config, const PIXELFORMATDESCRIPTOR& request, int index) {
    int shortCount = 0;
    int shortBits = 0;
    int extraCount = 0;
    int extraBits = 0;
    auto compare = [&](int wanted, int have) {
        if (have < wanted) {
            ++shortCount;
            shortBits += wanted - have;
        } else if (have > wanted) {
            ++extraCount;
            extraBits += have - wanted;
        }
    };
    auto [red, green, blue] = ChannelBits(request);
    if (request.iPixelType == kTypeColourIndex) {
        compare(request.cColorBits, Attribute(config, GLX_BUFFER_SIZE));
    } else {
        compare(red, Attribute(config, GLX_RED_SIZE));
        compare(green, Attribute(config, GLX_GREEN_SIZE));
        compare(blue, Attribute(config, GLX_BLUE_SIZE));
        compare(request.cAlphaBits, Attribute(config, GLX_ALPHA_SIZE));
    }
    compare(request.cDepthBits, Attribute(config, GLX_DEPTH_SIZE));
    compare(request.cStencilBits, Attribute(config, GLX_STENCIL_SIZE));
    compare(request.cAccumBits,
            Attribute(config, GLX_ACCUM_RED_SIZE) + Attribute(config, GLX_ACCUM_GREEN_SIZE) +
                Attribute(config, GLX_ACCUM_BLUE_SIZE) + Attribute(config, GLX_ACCUM_ALPHA_SIZE));
    compare(request.cAuxBuffers, Attribute(config, GLX_AUX_BUFFERS));
    // Without the flag a single buffer is preferred, as without stereo a mono one.
    if ((request.dwFlags & (PFD_DOUBLEBUFFER | kDoubleBufferDontCare)) == 0 &&
        Attribute(config, GLX_DOUBLEBUFFER) != 0) {
        ++extraCount;
    }
    if ((request.dwFlags & (kStereo | kStereoDontCare)) == 0 &&
        Attribute(config, GLX_STEREO) != 0) {
        ++extraCount;
    }
    // A request has no word for multisampling or sRGB: plain buffers match it.
    if (Attribute(config, GLX_SAMPLE_BUFFERS) != 0) {
        ++extraCount;
    }
    if (Attribute(config, GLX_FRAMEBUFFER_SRGB_CAPABLE_ARB) != 0) {
        ++extraCount;
    }
    int slow = Attribute(config, GLX_CONFIG_CAVEAT) == GLX_SLOW_CONFIG ? 1 : 0;
    return {shortCount, shortBits, extraCount, slow, extraBits, index};
}

int Choose(const PIXELFORMATDESCRIPTOR& request) {
    if (!HasGlx()) {
        return 0;
    }
    x11::ErrorTrap trap;
    const auto& configs = Configs();
    int best = 0;
    Score bestScore{};
    for (std::size_t i = 0; i < configs.size(); ++i) {
        if (!Usable(configs[i], request)) {
            continue;
        }
        int index = static_cast<int>(i) + 1;
        Score score = Distance(configs[i], request, index);
        if (best == 0 || score < bestScore) {
            best = index;
            bestScore = score;
        }
    }
    return trap.failed() ? 0 : best;
}

// Contexts live until the layer ends; they are kept so that a handle can be
// checked.
std::vector<std::unique_ptr<RenderingContext>>& Contexts() {
    return x11::layer().glx.contexts;
}

bool Known(HGLRC context) {
    const auto& contexts = Contexts();
    return std::any_of(contexts.begin(), contexts.end(),
                       [&](const auto& owned) { return owned.get() == context; });
}

}  // namespace

int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* request) {
    if (dc == nullptr || request == nullptr) {
        return 0;
    }
    return Choose(*request);
}

int GetPixelFormat(HDC dc) {
    return dc == nullptr ? 0 : dc->format;
}

int DescribePixelFormat(HDC dc, int format, UINT size, PIXELFORMATDESCRIPTOR* description) {
    if (dc == nullptr || !HasGlx()) {
        return 0;
    }
    GLXFBConfig config = ConfigAt(format);
    if (config == nullptr) {
        return 0;
    }
    if (description == nullptr || size < sizeof(PIXELFORMATDESCRIPTOR)) {
        return static_cast<int>(Configs().size());
    }
    x11::ErrorTrap trap;
    PIXELFORMATDESCRIPTOR d;
    d.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    d.nVersion = 1;
    d.dwFlags = PFD_SUPPORT_OPENGL;
    int drawables = Attribute(config, GLX_DRAWABLE_TYPE);
    if ((drawables & GLX_WINDOW_BIT) != 0) {
        d.dwFlags |= PFD_DRAW_TO_WINDOW;
    }
    if ((drawables & GLX_PIXMAP_BIT) != 0) {
        d.dwFlags |= PFD_DRAW_TO_BITMAP;
    }
    if (Attribute(config, GLX_DOUBLEBUFFER) != 0) {
        d.dwFlags |= PFD_DOUBLEBUFFER;
    }
    if (Attribute(config, GLX_STEREO) != 0) {
        d.dwFlags |= kStereo;
    }
    // Only a visual whose colours are looked up in a writable colour map
    // needs the program to fill in a palette.
    int visualType = Attribute(config, GLX_X_VISUAL_TYPE);
    if (visualType == GLX_PSEUDO_COLOR || visualType == GLX_GRAY_SCALE) {
        d.dwFlags |= PFD_NEED_PALETTE;
    }
    auto bits = [](int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); };
    bool rgba = (Attribute(config, GLX_RENDER_TYPE) & GLX_RGBA_BIT) != 0;
    d.iPixelType = rgba ? PFD_TYPE_RGBA : PFD_TYPE_COLORINDEX;
    int red = Attribute(config, GLX_RED_SIZE);
    int green = Attribute(config, GLX_GREEN_SIZE);
    int blue = Attribute(config, GLX_BLUE_SIZE);
    d.cColorBits = bits(rgba ? red + green + blue : Attribute(config, GLX_BUFFER_SIZE));
    d.cRedBits = bits(red);
    d.cGreenBits = bits(green);
    d.cBlueBits = bits(blue);
    d.cAlphaBits = bits(Attribute(config, GLX_ALPHA_SIZE));
    // Channel shifts from the visual's masks: the lowest bit of each.
    if (XVisualInfo* visual = glXGetVisualFromFBConfig(x11::display(), config)) {
        auto shift = [&](unsigned long mask) {
            int s = 0;
            while (mask != 0 && (mask & 1UL) == 0) {
                mask >>= 1;
                ++s;
            }
            return bits(s);
        };
        d.cRedShift = shift(visual->red_mask);
        d.cGreenShift = shift(visual->green_mask);
        d.cBlueShift = shift(visual->blue_mask);
        XFree(visual);
    }
    int accumRed = Attribute(config, GLX_ACCUM_RED_SIZE);
    int accumGreen = Attribute(config, GLX_ACCUM_GREEN_SIZE);
    int accumBlue = Attribute(config, GLX_ACCUM_BLUE_SIZE);
    int accumAlpha = Attribute(config, GLX_ACCUM_ALPHA_SIZE);
    d.cAccumBits = bits(accumRed + accumGreen + accumBlue + accumAlpha);
    d.cAccumRedBits = bits(accumRed);
    d.cAccumGreenBits = bits(accumGreen);
    d.cAccumBlueBits = bits(accumBlue);
    d.cAccumAlphaBits = bits(accumAlpha);
    d.cDepthBits = bits(Attribute(config, GLX_DEPTH_SIZE));
    d.cStencilBits = bits(Attribute(config, GLX_STENCIL_SIZE));
    d.cAuxBuffers = bits(Attribute(config, GLX_AUX_BUFFERS));
    d.iLayerType = PFD_MAIN_PLANE;
    if (trap.failed()) {
        return 0;
    }
    *description = d;
    return static_cast<int>(Configs().size());
}

BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* /*request*/) {
    if (dc == nullptr || !HasGlx()) {
        return kFalse;
    }
    // A window's pixel format is set once.
    if (dc->format != 0) {
        return dc->format == format ? kTrue : kFalse;
    }
    GLXFBConfig config = ConfigAt(format);
    if (config == nullptr) {
        return kFalse;
    }
    XWindowAttributes attributes{};
    {
        x11::ErrorTrap trap;
        if (XGetWindowAttributes(x11::display(), dc->window, &attributes) == 0 || trap.failed() ||
            attributes.visual == nullptr) {
            return kFalse;
        }
    }
    // X fixes a window's visual when it is made: the config must draw on it.
    if (XVisualIDFromVisual(attributes.visual) !=
        static_cast<VisualID>(Attribute(config, GLX_VISUAL_ID))) {
        return kFalse;
    }
    dc->format = format;
    dc->config = config;
    return kTrue;
}

HGLRC wglCreateContext(HDC dc) {
    if (dc == nullptr || dc->config == nullptr || !HasGlx()) {
        return nullptr;
    }
    x11::ErrorTrap trap;
    GLXContext context =
        glXCreateNewContext(x11::display(), dc->config, GLX_RGBA_TYPE, nullptr, True);
    if (trap.failed() || context == nullptr) {
        if (context != nullptr) {
            glXDestroyContext(x11::display(), context);
        }
        return nullptr;
    }
    auto owned = std::make_unique<RenderingContext>();
    owned->context = context;
    owned->config = dc->config;
    Contexts().push_back(std::move(owned));
    return Contexts().back().get();
}

BOOL wglMakeCurrent(HDC dc, HGLRC context) {
    if (!HasGlx()) {
        return kFalse;
    }
    x11::ErrorTrap trap;
    if (context == nullptr) {
        Bool released = glXMakeContextCurrent(x11::display(), None, None, nullptr);
        return released == True && !trap.failed() ? kTrue : kFalse;
    }
    if (dc == nullptr || dc->config == nullptr || !Known(context)) {
        return kFalse;
    }
    Bool made = glXMakeContextCurrent(x11::display(), dc->window, dc->window, context->context);
    return made == True && !trap.failed() ? kTrue : kFalse;
}

BOOL SwapBuffers(HDC dc) {
    if (dc == nullptr || dc->config == nullptr || !HasGlx()) {
        return kFalse;
    }
    // The window may be gone (a host closed it): that is a failure, not an
    // error report. For the program's own windows the layer learns that from
    // their destruction events, so a swap there waits for no answer; an error
    // of one that races the destruction is dropped when it comes.
    const WindowState* record = x11::Lookup(dc->window);
    if (record != nullptr && record->gone) {
        return kFalse;
    }
    x11::ErrorTrap trap;
    glXSwapBuffers(x11::display(), dc->window);
    if (record != nullptr) {
        return kTrue;
    }
    return trap.failed() ? kFalse : kTrue;
}

namespace x11 {

XVisualInfo* OpenGLSurfaceVisual() {
    if (!HasGlx()) {
        return nullptr;
    }
    std::optional<XVisualInfo*>& chosen = layer().glx.surfaceVisual;
    if (chosen) {
        return *chosen;
    }
    chosen = nullptr;
    PIXELFORMATDESCRIPTOR request;
    request.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    request.nVersion = 2;
    request.dwFlags = PFD_DOUBLEBUFFER | PFD_SUPPORT_OPENGL;
    request.iPixelType = PFD_TYPE_RGBA;
    request.cColorBits = 24;
    request.cDepthBits = 24;
    request.iLayerType = PFD_MAIN_PLANE;
    if (GLXFBConfig config = ConfigAt(Choose(request))) {
        chosen = glXGetVisualFromFBConfig(display(), config);
    }
    return *chosen;
}

DeviceContext* NewDeviceContext(Window window) {
    auto* dc = new DeviceContext;
    dc->window = window;
    return dc;
}

void DeleteDeviceContext(DeviceContext* dc) {
    if (dc == nullptr) {
        return;
    }
    // OpenGL must not keep drawing on a window that is going away.
    if (HasGlx() && dc->window != None && glXGetCurrentDrawable() == dc->window) {
        ErrorTrap trap;
        glXMakeContextCurrent(display(), None, None, nullptr);
    }
    delete dc;
}

}  // namespace x11

}  // namespace platform
