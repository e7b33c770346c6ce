// The viewer on an X server without a window manager: it stays above the
// windows that other clients map or raise later, and gives way to a window
// that raises itself in turn rather than raise without end.
#include <gtest/gtest.h>

// After gtest: Xlib's macros None and Bool would break its names.
#include <X11/Xlib.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/client.h"
#include "tests/support/probe.h"
#include "tests/support/process.h"
#include "tests/support/viewer.h"
#include "tests/support/xserver.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testsupport::Process;
using testsupport::StartClient;
using testsupport::WaitUntil;
using testsupport::XServer;

#if defined(__SANITIZE_ADDRESS__)
// Under the sanitizers only the order counts: the viewer comes back on top.
constexpr bool kTimed = false;
#else
constexpr bool kTimed = true;
#endif

// The root's child that lies above all others that show on the screen.
Window TopShown(Display* display) {
    Window top = None;
    for (Window child : testsupport::ChildrenOf(display, DefaultRootWindow(display))) {
        auto geometry = testsupport::GetGeometry(display, child);
        if (geometry && geometry->viewable) {
            top = child;  // bottom to top
        }
    }
    return top;
}

// The viewer, running and on top of the root's children, once its Activate
// event has run: its drawing surface holds the focus (the event made it
// topmost just before).
class BareViewer {
public:
    explicit BareViewer(const XServer& server) : viewer_(server) {
        Display* display = server.Probe();
        auto active = [display](Window window, const testsupport::Geometry&) {
            const Window focus = testsupport::FocusWindow(display);
            return TopShown(display) == window && focus != window &&
                   testsupport::ParentOf(display, focus) == window;
        };
        window_ = viewer_.WaitShown(30s, active).value_or(None);
    }

    Process& Program() { return viewer_.Program(); }
    Window WindowId() const { return window_; }

private:
    testsupport::ViewerProcess viewer_;
    Window window_ = None;
};

TEST(BareTopmostTest, TheViewerComesBackAboveWindowsMappedOrRaisedLater) {
    XServer server;
    Display* display = server.Probe();
    BareViewer viewer(server);
    ASSERT_NE(viewer.WindowId(), None) << "no viewer on top: " << viewer.Program().Stderr();

    // Each time the viewer is the top child of the root again within a second.
    auto expectBackOnTop = [&](const char* what) {
        const Clock::time_point since = Clock::now();
        ASSERT_TRUE(WaitUntil([&] { return TopShown(display) == viewer.WindowId(); }, 20s))
            << "the viewer stayed below a window " << what;
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since);
        if (kTimed) {
            EXPECT_LT(took, 1s) << "back on top " << took.count() << " ms after a window " << what;
        }
    };

    const auto other =
        StartClient(server, {QUINDRAL_HELPER_DIR "/titled_window", "Another Program"});
    ASSERT_NE(other.window, None) << other.process->Stderr();
    expectBackOnTop("mapped later");

    XRaiseWindow(display, other.window);
    XSync(display, False);
    expectBackOnTop("raised later");

    // Nothing took the focus from the viewer, so it runs on.
    EXPECT_TRUE(viewer.Program().Running()) << viewer.Program().Stderr();
}

// A window that raises itself whenever it is covered, plain or declaring
// itself topmost: the stacking comes to rest with that window on top, after
// a few raises of the viewer at most, or none for a declared topmost window.
struct RaisingCase {
    const char* name;
    bool declaresAbove;
};

class RaisingWindowTest : public ::testing::TestWithParam<RaisingCase> {};

TEST_P(RaisingWindowTest, TheStackingComesToRestWithThatWindowOnTop) {
    const RaisingCase& c = GetParam();
    XServer server;
    Display* display = server.Probe();
    BareViewer viewer(server);
    ASSERT_NE(viewer.WindowId(), None) << "no viewer on top: " << viewer.Program().Stderr();

    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    std::vector<std::string> argv = {QUINDRAL_HELPER_DIR "/raising_window"};
    if (c.declaresAbove) {
        argv.push_back("--above");
    }
    const auto raising = StartClient(server, argv);
    ASSERT_NE(raising.window, None) << raising.process->Stderr();

    // Restacks as the root reports them; at rest once none came for a second.
    int viewerRestacks = 0;
    Clock::time_point lastRestack = Clock::now();
    const bool atRest = WaitUntil(
        [&] {
            XEvent event;
            while (XCheckTypedWindowEvent(display, root, ConfigureNotify, &event)) {
                lastRestack = Clock::now();
                viewerRestacks += event.xconfigure.window == viewer.WindowId() ? 1 : 0;
            }
            return Clock::now() - lastRestack >= 1s;
        },
        30s);
    XSelectInput(display, root, NoEventMask);
    ASSERT_TRUE(atRest) << "the viewer and the window raise each other without end ("
                        << viewerRestacks << " raises of the viewer)";
    EXPECT_EQ(TopShown(display), raising.window);
    if (c.declaresAbove) {
        EXPECT_EQ(viewerRestacks, 0);
    } else {
        EXPECT_GT(viewerRestacks, 0) << "the viewer never went back above the window";
        EXPECT_LE(viewerRestacks, 16);
    }
    EXPECT_TRUE(viewer.Program().Running()) << viewer.Program().Stderr();
}

INSTANTIATE_TEST_SUITE_P(Windows, RaisingWindowTest,
                         ::testing::Values(RaisingCase{"RaisesItself", false},
                                           RaisingCase{"DeclaredTopmost", true}),
                         [](const ::testing::TestParamInfo<RaisingCase>& param) {
                             return param.param.name;
                         });

}  // namespace
