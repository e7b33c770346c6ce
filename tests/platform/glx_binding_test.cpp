// The OpenGL binding against a real Xvfb with Mesa's software rasteriser:
// the choice of pixel format, setting it on a window, and drawing through it.
// Google Test first: X11's macros (None, Bool, Status) clash with its names.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/opengl.h"
#include "platform/x11/connection.h"
#include "platform/x11/glx.h"
#include "tests/platform/layer_fixture.h"
#include "tests/support/probe.h"
#include "tests/support/xserver.h"

namespace {

using namespace platform;
using testsupport::XServer;

// The request that the viewer's OpenGL set-up makes.
PIXELFORMATDESCRIPTOR ProgramRequest() {
    PIXELFORMATDESCRIPTOR request;
    // The field values as the viewer passes them; the other tests change a copy of this request
    // one field at a time.
    request.nSize = 40;
    request.nVersion = 2;
    request.dwFlags = 0x21;
    request.iPixelType = PFD_TYPE_RGBA;
    request.cColorBits = 24;
    request.cDepthBits = 24;
    request.iLayerType = PFD_MAIN_PLANE;
    return request;
}

struct ConfigValues {
    // `rgba` is 1 when the config can render RGBA. `accum` is the sum of the four accumulation
    // channel sizes, so four 16-bit channels meet a request for 64 bits.
    int doubleBuffer, rgba, red, green, blue, alpha, depth, stencil, accum, aux;
    VisualID visual;
};

// What the server says about pixel format `index` (1-based).
ConfigValues ValuesOf(int index) {
    Display* display = x11::display();
    int count = 0;
    GLXFBConfig* configs = glXGetFBConfigs(display, x11::screen(), &count);
    EXPECT_GE(index, 1);
    EXPECT_LE(index, count);
    GLXFBConfig config = configs[index - 1];
    XFree(configs);
    auto get = [&](int name) {
        int value = 0;
        glXGetFBConfigAttrib(display, config, name, &value);
        return value;
    };
    return {get(GLX_DOUBLEBUFFER),
            (get(GLX_RENDER_TYPE) & GLX_RGBA_BIT) != 0,
            get(GLX_RED_SIZE),
            get(GLX_GREEN_SIZE),
            get(GLX_BLUE_SIZE),
            get(GLX_ALPHA_SIZE),
            get(GLX_DEPTH_SIZE),
            get(GLX_STENCIL_SIZE),
            get(GLX_ACCUM_RED_SIZE) + get(GLX_ACCUM_GREEN_SIZE) + get(GLX_ACCUM_BLUE_SIZE) +
                get(GLX_ACCUM_ALPHA_SIZE),
            get(GLX_AUX_BUFFERS),
            static_cast<VisualID>(get(GLX_VISUAL_ID))};
}

// A mapped top-level window of the layer's connection with the given visual.
Window MakeWindow(const XVisualInfo& visual, int width = 64, int height = 48) {
    Display* display = x11::display();
    XSetWindowAttributes attributes{};
    // A window whose visual may differ from the root's needs its own colormap and a border pixel
    // set, or X rejects the creation with BadMatch.
    attributes.colormap = XCreateColormap(display, x11::root(), visual.visual, AllocNone);
    attributes.border_pixel = 0;
    attributes.event_mask = StructureNotifyMask;
    Window window =
        XCreateWindow(display, x11::root(), 0, 0, width, height, 0, visual.depth, InputOutput,
                      visual.visual, CWColormap | CWBorderPixel | CWEventMask, &attributes);
    XMapWindow(display, window);
    XEvent event;
    // Blocks until the server reports the map, so drawing and capturing start on a mapped window;
    // the other structure events taken along the way are discarded.
    do {
        XWindowEvent(display, window, StructureNotifyMask, &event);
    } while (event.type != MapNotify);
    return window;
}

class GlxBindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the layer opens its connection, so Mesa uses its software rasteriser for
        // every context in the test.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        // Points DISPLAY at this test's server before x11::Open connects.
        server_.ExportDisplay();
        ASSERT_TRUE(x11::Open());
        // A device context on the root window is enough for the tests that only choose a pixel
        // format.
        dc_ = x11::NewDeviceContext(x11::root());
    }
    void TearDown() override { x11::DeleteDeviceContext(dc_); }

    XServer server_;
    // Members are destroyed in reverse order, so layerEnd_ goes before server_, and TearDown's
    // deletion of dc_ runs before either.
    layertest::LayerEnd layerEnd_;
    HDC dc_ = nullptr;
};

// Mesa lists a 32-bit depth buffer first for this request: the layer must
// still find the config that has exactly what the program asks for.
TEST_F(GlxBindingTest, ProgramRequestGetsExactlyWhatItAsks) {
    PIXELFORMATDESCRIPTOR request = ProgramRequest();
    int index = ChoosePixelFormat(dc_, &request);
    ASSERT_GT(index, 0);
    ASSERT_LE(index, 32767) << "the program holds the index in 16 bits";
    ConfigValues values = ValuesOf(index);
    EXPECT_EQ(values.doubleBuffer, 1);
    EXPECT_EQ(values.rgba, 1);
    EXPECT_EQ(values.red, 8);
    EXPECT_EQ(values.green, 8);
    EXPECT_EQ(values.blue, 8);
    EXPECT_EQ(values.alpha, 0);
    EXPECT_EQ(values.depth, 24);
    EXPECT_EQ(values.stencil, 0);
    EXPECT_EQ(values.accum, 0);
    EXPECT_EQ(values.aux, 0);

    // The surfaces of the form runtime use that config's visual.
    XVisualInfo* visual = x11::OpenGLSurfaceVisual();
    ASSERT_NE(visual, nullptr);
    EXPECT_EQ(visual->visualid, values.visual);
    EXPECT_EQ(visual->depth, 24);
    EXPECT_EQ(visual->c_class, TrueColor);
    EXPECT_EQ(x11::UntrappedErrorCount(), 0);
}

TEST_F(GlxBindingTest, OtherRequestsGetTheClosestConfigOrNone) {
    struct Case {
        const char* name;
        // `change` edits a copy of the program's request, `found` says whether any format is
        // expected, and `check` runs only for cases that found one.
        std::function<void(PIXELFORMATDESCRIPTOR&)> change;
        bool found;
        std::function<void(const ConfigValues&)> check;
    };
    const std::vector<Case> cases = {
        {"stencil 8: exact", [](auto& r) { r.cStencilBits = 8; }, true,
         [](const ConfigValues& v) {
             EXPECT_EQ(v.depth, 24);
             EXPECT_EQ(v.stencil, 8);
             EXPECT_EQ(v.accum, 0);
             EXPECT_EQ(v.alpha, 0);
         }},
        {"depth 16: exact, not deeper", [](auto& r) { r.cDepthBits = 16; }, true,
         [](const ConfigValues& v) {
             EXPECT_EQ(v.depth, 16);
             EXPECT_EQ(v.stencil, 0);
         }},
        {"alpha 8 on a 24-bit visual", [](auto& r) { r.cAlphaBits = 8; }, true,
         [](const ConfigValues& v) {
             EXPECT_EQ(v.alpha, 8);
             EXPECT_EQ(v.depth, 24);
         }},
        // No Mesa config has auxiliary buffers: everything else asked is met.
        {"impossible: falls back to the closest",
         [](auto& r) {
             r.cStencilBits = 8;
             r.cAccumBits = 64;
             r.cAuxBuffers = 4;
         },
         true,
         [](const ConfigValues& v) {
             EXPECT_EQ(v.depth, 24);
             EXPECT_EQ(v.stencil, 8);
             // Met as a sum over the four channels, for example 16 bits each.
             EXPECT_EQ(v.accum, 64);
             EXPECT_EQ(v.aux, 0);
             EXPECT_EQ(v.red + v.green + v.blue, 24);
         }},
        {"single buffer preferred without the flag",
         [](auto& r) { r.dwFlags = PFD_SUPPORT_OPENGL | PFD_DRAW_TO_WINDOW; }, true,
         [](const ConfigValues& v) {
             EXPECT_EQ(v.doubleBuffer, 0);
             EXPECT_EQ(v.depth, 24);
         }},
        {"colour-index: none", [](auto& r) { r.iPixelType = 1; }, false, nullptr},
    };
    for (const Case& test : cases) {
        // Every failure inside the loop is reported under the case's name.
        SCOPED_TRACE(test.name);
        PIXELFORMATDESCRIPTOR request = ProgramRequest();
        test.change(request);
        int index = ChoosePixelFormat(dc_, &request);
        if (!test.found) {
            EXPECT_EQ(index, 0);
            continue;
        }
        ASSERT_GT(index, 0);
        ConfigValues values = ValuesOf(index);
        EXPECT_EQ(values.rgba, 1);
        // Double buffering is required only where the request asks for it; the single-buffer case
        // clears the flag and expects 0.
        if (request.dwFlags & PFD_DOUBLEBUFFER) {
            EXPECT_EQ(values.doubleBuffer, 1);
        }
        test.check(values);
    }
    // A missing descriptor chooses nothing and raises no X error.
    EXPECT_EQ(ChoosePixelFormat(dc_, nullptr), 0);
    EXPECT_EQ(x11::UntrappedErrorCount(), 0);
}

TEST_F(GlxBindingTest, PixelFormatIsSetOnceAndOnlyOnAMatchingVisual) {
    PIXELFORMATDESCRIPTOR request = ProgramRequest();
    int index = ChoosePixelFormat(dc_, &request);
    ASSERT_GT(index, 0);
    Window window = MakeWindow(*x11::OpenGLSurfaceVisual());
    HDC dc = x11::NewDeviceContext(window);

    // No context before a pixel format, and no pixel format that does not exist.
    EXPECT_EQ(wglCreateContext(dc), nullptr);
    // Index 0 and an index beyond every config are refused alike.
    EXPECT_FALSE(SetPixelFormat(dc, 0, &request));
    EXPECT_FALSE(SetPixelFormat(dc, 1000000, &request));

    EXPECT_TRUE(SetPixelFormat(dc, index, &request));
    // Setting the format the window already has again succeeds; only a different index is refused.
    EXPECT_TRUE(SetPixelFormat(dc, index, &request)) << "setting the same format again";
    EXPECT_FALSE(SetPixelFormat(dc, index + 1, &request)) << "a window's format is set once";
    x11::DeleteDeviceContext(dc);

    // A window whose visual is not the config's cannot take it.
    XVisualInfo argb{};
    // Runs only on servers that offer a 32-bit TrueColor visual; the config's visual is 24 bits
    // deep, so that window cannot take the format.
    if (XMatchVisualInfo(x11::display(), x11::screen(), 32, TrueColor, &argb)) {
        Window other = MakeWindow(argb);
        HDC otherDc = x11::NewDeviceContext(other);
        EXPECT_FALSE(SetPixelFormat(otherDc, index, &request));
        EXPECT_EQ(wglCreateContext(otherDc), nullptr);
        x11::DeleteDeviceContext(otherDc);
    }
    EXPECT_EQ(x11::UntrappedErrorCount(), 0);
}

// The whole path the viewer takes: choose, set, create, make current, draw,
// swap; the colour must reach the screen.
TEST_F(GlxBindingTest, ContextDrawsOnTheWindow) {
    Window window = MakeWindow(*x11::OpenGLSurfaceVisual(), 80, 60);
    HDC dc = x11::NewDeviceContext(window);
    PIXELFORMATDESCRIPTOR request = ProgramRequest();
    int index = ChoosePixelFormat(dc, &request);
    ASSERT_GT(index, 0);
    ASSERT_TRUE(SetPixelFormat(dc, index, &request));
    HGLRC context = wglCreateContext(dc);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(wglMakeCurrent(dc, context));

    glClearColor(0.2f, 0.6f, 0.8f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ASSERT_TRUE(SwapBuffers(dc));
    glFinish();
    XSync(x11::display(), False);

    // The clear colour scaled by 255: 0.2, 0.6 and 0.8 give 51, 153 and 204. A distance of 2
    // allows for rounding in the rasteriser.
    testsupport::Rgb expected{51, 153, 204};
    testsupport::Image image;
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        image = testsupport::Capture(server_.Probe(), window);
        // Two opposite corners and the centre of the 80 x 60 window, so the whole surface must
        // show the colour.
        return image.width == 80 && testsupport::ColourDistance(image.At(0, 0), expected) <= 2 &&
               testsupport::ColourDistance(image.At(79, 59), expected) <= 2 &&
               testsupport::ColourDistance(image.At(40, 30), expected) <= 2;
    })) << "the window shows the clear colour";

    // The depth buffer is really 24 bits deep.
    GLint depthBits = 0;
    // The context is still current after the swap, so this queries its own depth buffer.
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    EXPECT_EQ(depthBits, 24);

    // A window that goes away makes the swap fail quietly.
    XDestroyWindow(x11::display(), window);
    XSync(x11::display(), False);
    // Swapping on a destroyed window returns false and leaves no X error to be counted.
    EXPECT_FALSE(SwapBuffers(dc));
    x11::DeleteDeviceContext(dc);
    // Deleting the device context of the dead window also leaves no context current.
    EXPECT_EQ(glXGetCurrentContext(), nullptr) << "the context let go of the dead window";
    EXPECT_EQ(x11::UntrappedErrorCount(), 0);
}

TEST_F(GlxBindingTest, ContextsAreOnlyMadeCurrentThroughTheirOwnHandles) {
    Window window = MakeWindow(*x11::OpenGLSurfaceVisual());
    HDC dc = x11::NewDeviceContext(window);
    PIXELFORMATDESCRIPTOR request = ProgramRequest();
    ASSERT_TRUE(SetPixelFormat(dc, ChoosePixelFormat(dc, &request), &request));
    HGLRC context = wglCreateContext(dc);
    ASSERT_NE(context, nullptr);
    HDC bare = x11::NewDeviceContext(window);  // no pixel format on it
    // A device context without a pixel format cannot take a context, even one made for the same
    // window.
    EXPECT_FALSE(wglMakeCurrent(bare, context));
    // A pointer that wglCreateContext never returned is refused.
    EXPECT_FALSE(wglMakeCurrent(dc, reinterpret_cast<HGLRC>(&request)));
    EXPECT_TRUE(wglMakeCurrent(dc, context));
    EXPECT_NE(glXGetCurrentContext(), nullptr);
    // The null pair releases the current context.
    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_EQ(glXGetCurrentContext(), nullptr);
    x11::DeleteDeviceContext(bare);
    x11::DeleteDeviceContext(dc);
    EXPECT_EQ(x11::UntrappedErrorCount(), 0);
}

// A server without GLX: no format, no context, no crash and no X error.
TEST(GlxBindingWithoutGlx, FindsNoPixelFormat) {
    // The server without GLX is declared first, so layerEnd is destroyed before the server.
    XServer server(1024, 768, {"-extension", "GLX"});
    layertest::LayerEnd layerEnd;
    server.ExportDisplay();
    ASSERT_TRUE(x11::Open());
    // A plain window with the default visual, since there is no OpenGL visual to give it.
    Window window = XCreateSimpleWindow(x11::display(), x11::root(), 0, 0, 10, 10, 0, 0, 0);
    HDC dc = x11::NewDeviceContext(window);
    PIXELFORMATDESCRIPTOR request = ProgramRequest();
    EXPECT_EQ(ChoosePixelFormat(dc, &request), 0);
    EXPECT_EQ(x11::OpenGLSurfaceVisual(), nullptr);
    EXPECT_FALSE(SetPixelFormat(dc, 1, &request));
    EXPECT_EQ(wglCreateContext(dc), nullptr);
    EXPECT_FALSE(SwapBuffers(dc));
    x11::DeleteDeviceContext(dc);
    XSync(x11::display(), False);
    EXPECT_EQ(x11::UntrappedErrorCount(), 0);
}

}  // namespace
