// A topmost form on a server without a window manager: above the windows
// that other clients map or raise later, below the program's own boxes.
#include "tests/platform/layer_fixture.h"

#include <X11/Xlib.h>

#include <vector>

#include "platform/forms.h"
#include "platform/window_services.h"
#include "platform/x11/connection.h"
#include "tests/platform/test_forms.h"
#include "tests/support/probe.h"

namespace layertest {
namespace {

using namespace platform;

using TopmostTest = LayerTest;

// The root's children that show on the screen, bottom to top.
std::vector<Window> ShownStack(Display* display) {
    std::vector<Window> shown;
    for (Window child : testsupport::ChildrenOf(display, DefaultRootWindow(display))) {
        auto geometry = testsupport::GetGeometry(display, child);
        if (geometry && geometry->viewable) {
            shown.push_back(child);
        }
    }
    return shown;
}

TEST_F(TopmostTest, StaysAboveOtherClientsWindowsAndBelowTheProgramsOwnBoxes) {
    Display* probe = Probe();
    BoxForm form;
    form.Show();
    ASSERT_TRUE(RunUntil([&] { return form.Has("Activate"); }));
    ASSERT_NE(SetWindowPos(form.hWnd(), HWND_TOPMOST, 0, 0, 0, 0,
                           SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_SHOWWINDOW),
              0);

    // Another client maps a window, then raises it again: each time the form
    // comes back on top.
    Window other = XCreateSimpleWindow(probe, DefaultRootWindow(probe), 30, 30, 200, 100, 0, 0, 0);
    XMapWindow(probe, other);
    XSync(probe, False);
    EXPECT_TRUE(RunUntil([&] { return ShownStack(probe) == std::vector<Window>{other, form.hWnd()}; }))
        << "the form stayed below a window mapped later";
    XRaiseWindow(probe, other);
    XSync(probe, False);
    EXPECT_TRUE(RunUntil([&] { return ShownStack(probe) == std::vector<Window>{other, form.hWnd()}; }))
        << "the form stayed below a window raised later";

    // A window of the program's own that is not a form (as a message box or
    // a dialog is) lies above the form; another client's window comes above
    // both, and the form goes back between the two.
    Display* own = x11::display();
    Window box = XCreateSimpleWindow(own, DefaultRootWindow(own), 60, 60, 120, 80, 0, 0, 0);
    XMapRaised(own, box);
    XSync(own, False);
    XRaiseWindow(probe, other);
    XSync(probe, False);
    const std::vector<Window> expected{other, form.hWnd(), box};
    EXPECT_TRUE(RunUntil([&] { return ShownStack(probe) == expected; }))
        << "the form did not go back between the other client's window and the program's box";
    XDestroyWindow(own, box);
    XDestroyWindow(probe, other);
    XSync(probe, False);
    Unload(form);
}

}  // namespace
}  // namespace layertest
