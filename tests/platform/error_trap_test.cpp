// The layer's error trap: which errors it claims, what it costs in round
// trips, and the buffer swaps that no longer wait for the server.
// Google Test first: X11's macros (None, Bool, Status) clash with its names.
#include "tests/platform/layer_fixture.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include "platform/opengl.h"
#include "platform/window_services.h"
#include "platform/x11/connection.h"
#include "tests/platform/test_forms.h"

namespace layertest {
namespace {

using namespace platform;

using ErrorTrapTest = LayerTest;

// A window id of `display` that no longer names a window.
Window VanishedWindow(Display* display) {
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(display, window);
    XSync(display, False);
    return window;
}

// The requests made on the layer's connection while `calls` runs.
template <typename Calls>
unsigned long RequestsOf(Calls&& calls) {
    const unsigned long first = XNextRequest(x11::display());
    calls();
    return XNextRequest(x11::display()) - first;
}

TEST_F(ErrorTrapTest, ClaimsOnlyTheErrorsOfItsOwnRequestsOnTheLayersConnection) {
    Display* display = x11::display();
    const Window vanished = VanishedWindow(display);
    const int untrapped = x11::UntrappedErrorCount();

    // An error of a request made before the trap is not the trap's.
    XMapWindow(display, vanished);
    {
        x11::ErrorTrap trap;
        XWindowAttributes attributes;
        EXPECT_NE(XGetWindowAttributes(display, x11::root(), &attributes), 0);
        EXPECT_FALSE(trap.failed());
    }
    EXPECT_EQ(x11::UntrappedErrorCount(), untrapped + 1);

    // Another connection's error is not the trap's, nor the layer's to count.
    {
        x11::ErrorTrap trap;
        XMapWindow(Probe(), VanishedWindow(Probe()));
        XSync(Probe(), False);
        EXPECT_FALSE(trap.failed());
    }
    EXPECT_EQ(x11::UntrappedErrorCount(), untrapped + 1);

    // Its own request's error is.
    {
        x11::ErrorTrap trap;
        XMapWindow(display, vanished);
        EXPECT_TRUE(trap.failed());
        EXPECT_EQ(trap.errorCode(), BadWindow);
    }
    // An inner trap's error stays the inner trap's.
    {
        x11::ErrorTrap outer;
        {
            x11::ErrorTrap inner;
            XMapWindow(display, vanished);
        }
        EXPECT_FALSE(outer.failed());
        XMapWindow(display, vanished);
        EXPECT_TRUE(outer.failed());
    }
    EXPECT_EQ(x11::UntrappedErrorCount(), untrapped + 1);
}

TEST_F(ErrorTrapTest, SyncsOnlyWhenAskedAndDropsTheErrorsThatComeAfterIt) {
    Display* display = x11::display();
    const Window vanished = VanishedWindow(display);
    const int untrapped = x11::UntrappedErrorCount();

    // Made and ended around one request: that request and nothing else.
    EXPECT_EQ(RequestsOf([&] {
                  x11::ErrorTrap trap;
                  XMapWindow(display, vanished);
              }),
              1u);
    // Asked after a reply, it needs no sync: the reply came after every
    // error of the requests before it.
    {
        x11::ErrorTrap trap;
        XWindowAttributes attributes;
        EXPECT_EQ(XGetWindowAttributes(display, vanished, &attributes), 0);
        EXPECT_EQ(RequestsOf([&] { EXPECT_TRUE(trap.failed()); }), 0u);
    }
    // The error of the first trap, and those of more ended traps than the
    // layer keeps notes of, arrive after their traps: none is reported.
    for (int i = 0; i < 100; ++i) {
        x11::ErrorTrap trap;
        XMapWindow(display, vanished);
    }
    XSync(display, False);
    EXPECT_EQ(x11::UntrappedErrorCount(), untrapped);
    // Outside any trap an error is still reported.
    XMapWindow(display, vanished);
    XSync(display, False);
    EXPECT_EQ(x11::UntrappedErrorCount(), untrapped + 1);
}

// A form whose box is an OpenGL surface with a current context.
class GlForm : public EventForm {
public:
    GlForm()
        : Box(*this, {.left = 10,
                      .top = 10,
                      .width = 64,
                      .height = 48,
                      .scaleMode = ScaleMode::Pixels,
                      .openGLSurface = true}) {}

    // The viewer's set-up; false when the box cannot draw with OpenGL.
    bool MakeCurrent() {
        PIXELFORMATDESCRIPTOR request;
        request.dwFlags = PFD_DOUBLEBUFFER | PFD_SUPPORT_OPENGL;
        request.cColorBits = 24;
        request.cDepthBits = 24;
        HDC dc = Box.hDC();
        int format = ChoosePixelFormat(dc, &request);
        if (format == 0 || !SetPixelFormat(dc, format, &request)) {
            return false;
        }
        context_ = wglCreateContext(dc);
        return context_ != nullptr && wglMakeCurrent(dc, context_);
    }

    ~GlForm() override { wglMakeCurrent(nullptr, nullptr); }

    PictureBox Box;

private:
    HGLRC context_ = nullptr;
};

// A swap on the program's own window costs what GLX's swap costs: the layer
// learns that the window has gone from its destruction event, not from a
// round trip at every frame.
TEST_F(ErrorTrapTest, ASwapOnTheProgramsOwnWindowWaitsForNoAnswer) {
    const int untrapped = x11::UntrappedErrorCount();
    GlForm form;
    form.Show();
    ASSERT_TRUE(RunUntil([&] { return form.Has("Resize"); }));
    ASSERT_TRUE(form.MakeCurrent());
    Display* display = x11::display();
    const Window box = form.Box.hWnd();
    HDC dc = form.Box.hDC();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(SwapBuffers(dc));
    }
    const unsigned long glxSwap = RequestsOf([&] { glXSwapBuffers(display, box); });
    EXPECT_EQ(RequestsOf([&] { EXPECT_TRUE(SwapBuffers(dc)); }), glxSwap);

    // Its window goes with a foreign parent: a swap before the layer has
    // heard of it cannot tell, and its errors come later and are dropped;
    // once the destruction event is in, the swap fails without a request.
    Window host = XCreateSimpleWindow(Probe(), DefaultRootWindow(Probe()), 0, 0, 100, 100, 0, 0, 0);
    XMapWindow(Probe(), host);
    XSync(Probe(), False);
    MessageRecorder recorder(box);
    ASSERT_EQ(SetParent(box, host), form.hWnd());
    XDestroyWindow(Probe(), host);
    XSync(Probe(), False);
    SwapBuffers(dc);
    ASSERT_TRUE(RunUntil([&] { return !recorder.Of(WM_DESTROY).empty(); }))
        << "the box's destruction did not arrive";
    EXPECT_EQ(RequestsOf([&] { EXPECT_FALSE(SwapBuffers(dc)); }), 0u);
    XSync(display, False);
    EXPECT_EQ(x11::UntrappedErrorCount(), untrapped);
    Unload(form);
}

}  // namespace
}  // namespace layertest
