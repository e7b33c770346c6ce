// Handles of other clients' windows when the server hands their numbers on:
// a handle stands for the window it named when the layer first used it, and
// a handle from outside in the program's own id range names no window.
#include "tests/platform/layer_fixture.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <memory>

#include "platform/forms.h"
#include "platform/window_services.h"
#include "platform/x11/connection.h"
#include "tests/platform/test_forms.h"
#include "tests/support/probe.h"

namespace layertest {
namespace {

using namespace platform;

using ForeignWindowsTest = LayerTest;

// A client of its own whose first window is mapped at once. Clients that
// connect one after the other with the same calls get the same window
// number when the server gives the second the first one's id range.
struct Client {
    Display* display = nullptr;
    Window window = None;

    Client() {
        display = XOpenDisplay(std::getenv("DISPLAY"));
        if (display != nullptr) {
            window = XCreateSimpleWindow(display, DefaultRootWindow(display), 20, 20, 90, 60, 0, 0,
                                         0);
            XMapWindow(display, window);
            XSync(display, False);
        }
    }
    ~Client() { Close(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    void Close() {
        if (display != nullptr) {
            XCloseDisplay(display);
            display = nullptr;
        }
    }
};

// What the three services answer for a handle, all of them at once: 0 for a
// handle that names no window, and the box stays in its form.
void ExpectNoWindow(BoxForm& form, HWND handle) {
    EXPECT_EQ(IsWindow(handle), 0);
    RECT rect{1, 2, 3, 4};
    EXPECT_EQ(GetClientRect(handle, &rect), 0);
    EXPECT_EQ(rect.right, 0);
    EXPECT_EQ(rect.bottom, 0);
    EXPECT_EQ(SetParent(form.Box.hWnd(), handle), 0u);
    XSync(x11::display(), False);
    EXPECT_EQ(testsupport::ParentOf(x11::display(), form.Box.hWnd()), form.hWnd());
}

TEST_F(ForeignWindowsTest, AHandleNamesNoWindowOnceItsWindowIsGoneWhateverGetsTheNumber) {
    int errors = x11::UntrappedErrorCount();
    BoxForm form;
    Load(form);

    auto first = std::make_unique<Client>();
    ASSERT_NE(first->window, None);
    const HWND handle = first->window;
    ASSERT_NE(IsWindow(handle), 0);  // the first use
    RECT rect;
    ASSERT_NE(GetClientRect(handle, &rect), 0);
    EXPECT_EQ(rect.right, 90);

    // The client goes; the next one to connect gets its id range and maps a
    // window under the same number before the layer has handed out a single
    // event.
    first->Close();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !testsupport::GetGeometry(Probe(), handle); }))
        << "the first client's window did not go";
    Client second;
    ASSERT_EQ(second.window, handle) << "the server gave the new client other ids";
    ASSERT_TRUE(testsupport::GetGeometry(Probe(), handle).has_value());

    ExpectNoWindow(form, handle);
    // Still none after the layer has seen the events, and for good.
    Settle();
    ExpectNoWindow(form, handle);
    EXPECT_EQ(x11::UntrappedErrorCount(), errors);
    Unload(form);
}

TEST_F(ForeignWindowsTest, AHandleFromOutsideInTheProgramsOwnRangeNamesNoWindow) {
    int errors = x11::UntrappedErrorCount();
    // Two windows made one after the other give the step between the
    // connection's ids: the number after them is the one that the next
    // window of the program would get.
    Display* own = x11::display();
    Window a = XCreateSimpleWindow(own, DefaultRootWindow(own), 0, 0, 1, 1, 0, 0, 0);
    Window b = XCreateSimpleWindow(own, DefaultRootWindow(own), 0, 0, 1, 1, 0, 0, 0);
    const HWND stale = static_cast<HWND>(b + (b - a));

    MarkHandleFromOutside(stale);
    BoxForm form;
    Load(form);
    EXPECT_NE(form.hWnd(), stale) << "a window of the program bears the stale number";
    EXPECT_NE(form.Box.hWnd(), stale) << "a window of the program bears the stale number";
    ExpectNoWindow(form, stale);

    // The program's own windows, and another client's window given from
    // outside, answer as before.
    EXPECT_NE(IsWindow(form.hWnd()), 0);
    Client other;
    ASSERT_NE(other.window, None);
    MarkHandleFromOutside(other.window);
    EXPECT_NE(IsWindow(other.window), 0);
    EXPECT_EQ(SetParent(form.Box.hWnd(), other.window), form.hWnd());
    EXPECT_EQ(SetParent(form.Box.hWnd(), form.hWnd()), other.window);
    EXPECT_EQ(x11::UntrappedErrorCount(), errors);
    Unload(form);
    XDestroyWindow(own, a);
    XDestroyWindow(own, b);
}

}  // namespace
}  // namespace layertest
