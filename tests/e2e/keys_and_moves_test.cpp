// Keys and mouse moves as the viewer gets them, the program run as a process
// under its own X server: keys of a Turkish keyboard that have no usual
// virtual-key code still restart the tour, and a burst of mouse moves does
// not keep the program from the key that ends it.
#include <gtest/gtest.h>

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/window_caption.h"
#include "tests/support/probe.h"
#include "tests/support/process.h"
#include "tests/support/viewer.h"
#include "tests/support/xdotool.h"
#include "tests/support/xserver.h"

namespace {

using namespace std::chrono_literals;
using testsupport::Image;
using testsupport::Process;
using testsupport::WaitUntil;
using testsupport::Xdotool;
using testsupport::XServer;

// Runs a tool on the server and waits for it; true when it succeeded.
bool RunTool(const XServer& server, std::vector<std::string> argv) {
    Process process(std::move(argv), {{"DISPLAY", server.DisplayName()}});
    return process.WaitExit(30s) && process.ExitStatus() == 0;
}

// The key code of a symbol on the server's current keyboard, 0 when no key
// carries it; read on a fresh connection, which loads the current map.
unsigned KeyCodeOf(const XServer& server, KeySym symbol) {
    Display* display = XOpenDisplay(server.DisplayName().c_str());
    if (display == nullptr) {
        return 0;
    }
    const unsigned code = XKeysymToKeycode(display, symbol);
    XCloseDisplay(display);
    return code;
}

TEST(KeysAndMovesE2eTest, KeysWithoutAUsualCodeHoldTheTourStill) {
    XServer server(800, 600);
    ASSERT_TRUE(RunTool(server, {"/usr/bin/setxkbmap", "-layout", "tr"}));
    // Keys that have no usual code, or a code that none of the old keys had:
    // the Turkish letters, the 102nd key, AltGr and a media key.
    std::vector<std::string> keys;
    for (KeySym symbol : {XK_scedilla, XK_gbreve, XK_udiaeresis, XK_odiaeresis, XK_ccedilla,
                          XK_idotless, XK_ISO_Level3_Shift, XF86XK_AudioMute}) {
        const unsigned code = KeyCodeOf(server, symbol);
        ASSERT_NE(code, 0u) << "the Turkish keyboard lacks " << XKeysymToString(symbol);
        keys.push_back(std::to_string(code));
    }
    keys.push_back("94");  // the 102nd key
    testsupport::ViewerProcess viewer(server);
    EXPECT_TRUE(viewer.WaitFullScreen(30s).has_value())
        << "the viewer did not cover the screen: " << viewer.Program().Stderr();
    auto screen = [&] { return testsupport::Capture(server.Probe()); };

    // With no key, the tour moves the view once its idle wait is over.
    const Image first = screen();
    ASSERT_TRUE(
        WaitUntil([&] { return testsupport::ChangedInTopBand(first, screen()) > 500; }, 30s))
        << "the tour never moved the view";

    // A key every 0.4 s, for 12 s: a tick lasts 10 ms at the least, so the
    // idle wait of 249 ticks is never over, however slow the machine is.
    std::vector<std::string> argv = {"/usr/bin/xdotool", "key", "--delay", "400"};
    for (std::size_t i = 0; i < 30; ++i) {
        argv.push_back(keys[i % keys.size()]);
    }
    Process typist(argv, {{"DISPLAY", server.DisplayName()}});
    // The first key stops the tour where it stood, once the tick that was
    // drawing has ended: the view comes to rest.
    Image still = screen();
    auto stillSince = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitUntil(
        [&] {
            Image now = screen();
            if (testsupport::ChangedInTopBand(still, now) != 0) {
                still = std::move(now);
                stillSince = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - stillSince >= 1500ms;
        },
        20s, 100ms))
        << "the view did not come to rest after the first key";
    const auto checkedFrom = std::chrono::steady_clock::now();
    while (typist.Running()) {
        ASSERT_EQ(testsupport::ChangedInTopBand(still, screen()), 0)
            << "the view moved while keys came";
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_EQ(typist.ExitStatus(), 0) << typist.Stderr();
    // Longer than the idle wait at its shortest, with room to spare.
    EXPECT_GT(std::chrono::steady_clock::now() - checkedFrom, 5s)
        << "the view was watched too briefly while the keys came";

    // Without keys the tour moves the view again.
    EXPECT_TRUE(
        WaitUntil([&] { return testsupport::ChangedInTopBand(still, screen()) > 500; }, 30s))
        << "the tour did not start again once the keys stopped";
    ASSERT_TRUE(viewer.Program().Running()) << viewer.Program().Stderr();
    ASSERT_TRUE(Xdotool(server, {"key", "F10"}));
    ASSERT_TRUE(viewer.Program().WaitExit(20s));
    EXPECT_EQ(viewer.Program().ExitStatus(), 0) << viewer.Program().Stderr();
}

// Where the pointer stands on the screen.
std::pair<int, int> Pointer(Display* display) {
    Window root = None;
    Window child = None;
    int x = -1;
    int y = -1;
    int windowX = 0;
    int windowY = 0;
    unsigned buttons = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &windowX, &windowY,
                  &buttons);
    return {x, y};
}

TEST(KeysAndMovesE2eTest, F10AfterABurstOfMouseMovesEndsTheProgramAtOnce) {
    XServer server(1920, 1080);
    testsupport::ViewerProcess viewer(server);
    EXPECT_TRUE(viewer.WaitFullScreen(30s).has_value())
        << "the viewer did not cover the screen: " << viewer.Program().Stderr();
    ASSERT_TRUE(viewer.Program().Running());
    // Moves near the edge make mouse look put the pointer back in the
    // centre: once it stands there, the program has ended its start-up and
    // waits for input.
    int corner = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            ++corner;
            Xdotool(server, {"mousemove", std::to_string(2 + corner % 2), "2"});
            std::this_thread::sleep_for(100ms);
            return Pointer(server.Probe()) == std::make_pair(960, 540);
        },
        30s))
        << "mouse look never put the pointer back in the centre";

    // The program's windows go when its connection closes: that is when it
    // ended, whatever the kernel's clean-up of the process takes after.
    const std::optional<Window> window =
        testsupport::FindWindowByTitle(server.Probe(), WindowCaption);
    ASSERT_TRUE(window.has_value()) << "no window bears the caption";

    // 300 moves in one run, no delay between them, then F10.
    std::vector<std::string> arguments;
    for (int i = 0; i < 300; ++i) {
        const int x = 200 + (i * 37) % 1500;
        const int y = 150 + (i * 53) % 800;
        arguments.insert(arguments.end(), {"mousemove", std::to_string(x), std::to_string(y)});
    }
    arguments.insert(arguments.end(), {"key", "F10"});
    ASSERT_TRUE(Xdotool(server, arguments));
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(
        WaitUntil([&] { return !testsupport::GetGeometry(server.Probe(), *window); }, 60s, 2ms))
        << "F10 did not end the program";
    const auto took = std::chrono::steady_clock::now() - sent;
    ASSERT_TRUE(viewer.Program().WaitExit(60s)) << "the program's windows went, the process stayed";
    EXPECT_EQ(viewer.Program().ExitStatus(), 0) << viewer.Program().Stderr();
#if defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer only the end itself counts (above).
    (void)took;
#else
    // Drawing every move took the program over 8 s on a quiet machine, more
    // on a busy one; with the moves merged it ends within a few hundred ms
    // when quiet and within about 1.5 s beside a busy loop on every core.
    EXPECT_LT(took, 4s) << "the program ended "
                        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                        << " ms after the moves and F10 were sent";
#endif
}

}  // namespace
