// The viewer's controls with real input, the program run as a process under
// its own X server: the help picture's keys and the exit keys, the keys and
// the wheel that change the view, mouse look, the tour that moves the view by
// itself, the end when another program's window becomes active, and a storm
// of input that leaves the program running with its memory flat.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "assets/embedded.h"
#include "common/window_caption.h"
#include "platform/picture.h"
#include "tests/support/client.h"
#include "tests/support/probe.h"
#include "tests/support/process.h"
#include "tests/support/viewer.h"
#include "tests/support/xdotool.h"
#include "tests/support/xserver.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChangedInTopBand;
using testsupport::Image;
using testsupport::Process;
using testsupport::WaitUntil;
using testsupport::Xdotool;
using testsupport::XServer;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// The viewer on the server, shown full screen.
class Viewer {
public:
    explicit Viewer(XServer& server) : server_(server), viewer_(server) {
        const std::optional<Window> window = viewer_.WaitFullScreen(60s);
        shown_ = window.has_value();
        window_ = window.value_or(None);
    }

    bool Shown() const { return shown_; }
    Process& Program() { return viewer_.Program(); }

    void Keys(const std::vector<std::string>& keys) {
        std::vector<std::string> arguments = {"key", "--delay", "30"};
        arguments.insert(arguments.end(), keys.begin(), keys.end());
        Xdotool(server_, arguments);
    }

    // True when the keyboard focus is on the viewer's drawing surface, a
    // window inside the viewer's own.
    bool SurfaceHasFocus() const {
        Display* display = server_.Probe();
        const Window focus = testsupport::FocusWindow(display);
        return focus != window_ && focus != None &&
               testsupport::ParentOf(display, focus) == window_;
    }

    // Waits until the program has handled every event sent to it so far. The
    // test puts the keyboard focus on the viewer's own window; the program
    // hands it on to its drawing surface when it handles that change, which
    // comes after everything queued before it (xdotool ends only once the
    // server has handled its requests).
    bool CaughtUp() {
        Display* display = server_.Probe();
        if (!WaitUntil([&] { return SurfaceHasFocus(); }, 60s) || !Program().Running()) {
            return false;
        }
        XSetInputFocus(display, window_, RevertToParent, CurrentTime);
        XSync(display, False);
        return WaitUntil([&] { return SurfaceHasFocus(); }, 120s);
    }

    Image Screen() const { return testsupport::Capture(server_.Probe()); }

    // Resident memory of the program in kB, from /proc.
    long ResidentKb() {
        std::ifstream status("/proc/" + std::to_string(Program().Pid()) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmRSS:", 0) == 0) {
                return std::stol(line.substr(6));
            }
        }
        return -1;
    }

private:
    XServer& server_;
    testsupport::ViewerProcess viewer_;
    Window window_ = None;
    bool shown_ = false;
};

// Waits until the tour moves the view by itself. Once the program has
// handled everything so far (its first paints among it), anything it draws
// anew shows the same view, unless a tick of the tour has moved it.
bool TourMoves(Viewer& viewer) {
    if (!viewer.CaughtUp()) {
        return false;
    }
    const Image still = viewer.Screen();
    return WaitUntil([&] { return ChangedInTopBand(still, viewer.Screen()) > 500; }, 60s);
}

// Pixels of the help picture that differ from the screen where its box
// stands; the picture starts inside the box's one-pixel border.
int HelpMismatches(const Image& screen) {
    static const platform::Picture help(assets::HelpPicture());
    const int left = kWidth / 2 - 325;
    const int top = kHeight / 2 - 145;
    const auto& rgb = help.Rgb();
    int mismatches = 0;
    for (int y = 0; y < help.Height(); y += 2) {
        for (int x = 0; x < help.Width() - 2; x += 2) {
            const std::size_t offset = (static_cast<std::size_t>(y) * help.Width() + x) * 3;
            const testsupport::Rgb expected{rgb[offset], rgb[offset + 1], rgb[offset + 2]};
            if (testsupport::ColourDistance(screen.At(left + 1 + x, top + 1 + y), expected) > 2) {
                ++mismatches;
            }
        }
    }
    return mismatches;
}

bool HelpShown(const Viewer& viewer) {
    return WaitUntil([&] { return HelpMismatches(viewer.Screen()) == 0; });
}

bool HelpGone(const Viewer& viewer) {
    return WaitUntil([&] { return HelpMismatches(viewer.Screen()) > 1000; });
}

TEST(ControlsE2eTest, HelpKeysShowAndHideTheChartAndEscEscEnds) {
    XServer server(kWidth, kHeight);
    Viewer viewer(server);
    ASSERT_TRUE(viewer.Shown()) << viewer.Program().Stderr();
    EXPECT_GT(HelpMismatches(viewer.Screen()), 1000) << "the help picture starts hidden";

    viewer.Keys({"F1"});
    EXPECT_TRUE(HelpShown(viewer)) << "F1 shows the help picture at the centre";
    viewer.Keys({"F9"});
    EXPECT_TRUE(HelpGone(viewer)) << "F9 hides it";
    viewer.Keys({"Escape"});
    EXPECT_TRUE(HelpShown(viewer)) << "Esc shows it while hidden";
    EXPECT_TRUE(viewer.Program().Running());
    viewer.Keys({"Escape"});
    ASSERT_TRUE(viewer.Program().WaitExit(60s)) << "Esc while shown ends the program";
    EXPECT_EQ(viewer.Program().ExitStatus(), 0) << viewer.Program().Stderr();
}

TEST(ControlsE2eTest, F10EndsTheProgram) {
    XServer server(kWidth, kHeight);
    Viewer viewer(server);
    ASSERT_TRUE(viewer.Shown()) << viewer.Program().Stderr();
    viewer.Keys({"F10"});
    ASSERT_TRUE(viewer.Program().WaitExit(60s)) << "F10 did not end the program";
    EXPECT_EQ(viewer.Program().ExitStatus(), 0) << viewer.Program().Stderr();
    EXPECT_TRUE(testsupport::FindWindowsByTitle(server.Probe(), WindowCaption).empty());
}

TEST(ControlsE2eTest, KeysAndTheWheelChangeTheView) {
    XServer server(kWidth, kHeight);
    Viewer viewer(server);
    ASSERT_TRUE(viewer.Shown()) << viewer.Program().Stderr();
    struct Input {
        const char* name;
        std::vector<std::string> xdotool;
    };
    const Input inputs[] = {
        {"Right", {"key", "Right"}},    {"Up", {"key", "Up"}},
        {"Page Up", {"key", "Prior"}},  {"Home", {"key", "Home"}},
        {"wheel away", {"click", "4"}}, {"wheel toward", {"click", "5"}},
    };
    for (const Input& input : inputs) {
        // Any key restarts the tour's idle wait, so the view holds still.
        viewer.Keys({"shift"});
        ASSERT_TRUE(viewer.CaughtUp()) << "the program did not handle Shift";
        const Image before = viewer.Screen();
        Xdotool(server, input.xdotool);
        EXPECT_TRUE(WaitUntil([&] { return ChangedInTopBand(before, viewer.Screen()) > 500; }))
            << input.name << " did not change the picture";
    }
    EXPECT_TRUE(viewer.Program().Running());
}

TEST(ControlsE2eTest, TheTourMovesTheViewAndAMouseMoveTurnsItAndRestartsTheTour) {
    XServer server(kWidth, kHeight);
    Viewer viewer(server);
    ASSERT_TRUE(viewer.Shown()) << viewer.Program().Stderr();

    // The idle wait is 249 ticks of at least 10 ms; then the tour zooms.
    ASSERT_TRUE(TourMoves(viewer)) << "the tour never moved the view";

    // A mouse move turns the view (the first one only recentres the cursor).
    Xdotool(server, {"mousemove", "300", "300"});
    Xdotool(server, {"mousemove", "340", "320"});
    Xdotool(server, {"mousemove", "420", "360"});
    ASSERT_TRUE(viewer.CaughtUp()) << "the program did not handle the mouse moves";
    [[maybe_unused]] const auto handled = std::chrono::steady_clock::now();
    // After it the tour waits again, then moves the view once more by itself.
    const Image afterMove = viewer.Screen();
    ASSERT_TRUE(WaitUntil([&] { return ChangedInTopBand(afterMove, viewer.Screen()) > 500; }, 60s))
        << "the tour never moved the view again";
#if !defined(__SANITIZE_ADDRESS__)
    // The wait is 249 ticks of at least 10 ms from the last move; a tour
    // that went on would have moved the view within a few ticks.
    const auto still = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - handled);
    EXPECT_GE(still, 1500ms) << "the tour did not start again: the view moved after "
                             << still.count() << " ms";
#endif
    EXPECT_TRUE(viewer.Program().Running());
}

TEST(ControlsE2eTest, AMouseMoveAloneTurnsTheView) {
    XServer server(kWidth, kHeight);
    Viewer viewer(server);
    ASSERT_TRUE(viewer.Shown()) << viewer.Program().Stderr();
    Xdotool(server, {"mousemove", "500", "380"});  // recentres
    Xdotool(server, {"mousemove", "512", "384"});
    ASSERT_TRUE(viewer.CaughtUp()) << "the program did not handle the mouse moves";
    const Image before = viewer.Screen();
    Xdotool(server, {"mousemove", "600", "384"});
    Xdotool(server, {"mousemove", "680", "384"});
    EXPECT_TRUE(WaitUntil([&] { return ChangedInTopBand(before, viewer.Screen()) > 500; }))
        << "mouse look did not turn the view";
}

TEST(ControlsE2eTest, UnderOpenboxActivatingAnotherProgramEndsTheSaver) {
    XServer server(kWidth, kHeight);
    server.StartWindowManager();
    Viewer viewer(server);
    ASSERT_TRUE(viewer.Shown()) << viewer.Program().Stderr();
    // The saver ends when the active window differs from the one a tick
    // first stored, and a tick that reads none stores nothing: let a tick
    // see the viewer active first. Once the viewer holds the keyboard, the
    // tour moving the view by itself shows that ticks run.
    ASSERT_TRUE(WaitUntil([&] { return viewer.SurfaceHasFocus(); }, 60s))
        << "the viewer never held the keyboard";
    ASSERT_TRUE(TourMoves(viewer)) << "no tick ran while the viewer held the keyboard";
    ASSERT_TRUE(viewer.Program().Running());

    testsupport::Client other =
        testsupport::StartClient(server, {QUINDRAL_HELPER_DIR "/titled_window", "Another program"});
    ASSERT_NE(other.window, None) << other.process->Stderr();
    const std::string window = std::to_string(other.window);
    // Asks openbox to activate it, then hands it the keyboard as a pager or a
    // click would.
    Xdotool(server, {"windowactivate", window});
    Xdotool(server, {"windowfocus", window});
    ASSERT_TRUE(viewer.Program().WaitExit(60s)) << "the saver kept running";
    EXPECT_EQ(viewer.Program().ExitStatus(), 0) << viewer.Program().Stderr();
}

TEST(ControlsE2eTest, AStormOfInputLeavesTheProgramRunningWithFlatMemory) {
    // A small screen keeps the many redraws cheap; the memory a redraw or an
    // event might leak does not depend on it.
    XServer server(400, 300);
    Viewer viewer(server);
    ASSERT_TRUE(viewer.Shown()) << viewer.Program().Stderr();

    // Random keys of the whole keyboard but F10 and Esc, mouse moves and wheel
    // turns, with how many times each rebuilds the sphere's display list:
    // the full redraws (Page Up, Page Down, F2 and the wheel) twice, the
    // lighting keys and the repaint after F9 hides the help picture once.
    struct Input {
        std::vector<std::string> xdotool;
        int listBuilds = 0;
    };
    std::vector<Input> keys;
    auto addKey = [&](const std::string& key, int listBuilds) {
        keys.push_back({{"key", "--delay", "0", key}, listBuilds});
    };
    for (const char* key : {"Up", "Down", "Left", "Right", "Home", "End", "F1"}) {
        addKey(key, 0);
    }
    for (const char* key : {"Prior", "Next", "F2"}) {
        addKey(key, 2);
    }
    for (const char* key : {"F3", "F4", "F5", "F6", "F7", "F8", "F9"}) {
        addKey(key, 1);
    }
    for (const char* key : {"shift", "ctrl", "alt", "Return", "space", "Tab", "BackSpace", "Delete",
                            "Insert", "F11", "F12", "comma", "period", "minus"}) {
        addKey(key, 0);
    }
    for (char key = 'a'; key <= 'z'; ++key) {
        addKey(std::string(1, key), 0);
    }
    for (char key = '0'; key <= '9'; ++key) {
        addKey(std::string(1, key), 0);
    }
    const Input wheel[] = {{{"click", "--delay", "0", "4"}, 2},
                           {{"click", "--delay", "0", "5"}, 2}};
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pickKey(0, keys.size() - 1);
    // Two thirds keys, a quarter mouse moves, a twelfth wheel turns.
    std::uniform_int_distribution<int> pickKind(0, 11);
    std::uniform_int_distribution<int> pickX(0, server.Width() - 1);
    std::uniform_int_distribution<int> pickY(0, server.Height() - 1);
    long listBuilds = 0;
    // Batches of one xdotool run each, without delays; after each the
    // program works through its queue at its own pace, so that no batch
    // queues more events than the first one did.
    auto storm = [&](int events) {
        constexpr int kBatch = 1000;
        for (int done = 0; done < events; done += kBatch) {
            std::vector<std::string> arguments;
            for (int i = 0; i < kBatch && done + i < events; ++i) {
                const int kind = pickKind(random);
                const Input* input = nullptr;
                if (kind < 8) {
                    input = &keys[pickKey(random)];
                } else if (kind < 11) {
                    arguments.insert(arguments.end(), {"mousemove", std::to_string(pickX(random)),
                                                       std::to_string(pickY(random))});
                } else {
                    input = &wheel[pickKind(random) % 2];
                }
                if (input != nullptr) {
                    arguments.insert(arguments.end(), input->xdotool.begin(), input->xdotool.end());
                    listBuilds += input->listBuilds;
                }
            }
            ASSERT_TRUE(Xdotool(server, arguments));
            ASSERT_TRUE(viewer.CaughtUp()) << "the program never worked through the storm";
            ASSERT_TRUE(viewer.Program().Running()) << viewer.Program().Stderr();
        }
    };
#if defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer each redraw costs several times more, and this
    // build looks for memory errors, not growth: a fifth of the storm does.
    constexpr int kStormEvents = 2000;
#else
    constexpr int kStormEvents = 10000;
#endif
    ASSERT_NO_FATAL_FAILURE(storm(1000));  // warms up what the program allocates once
    const long before = viewer.ResidentKb();
    listBuilds = 0;
    ASSERT_NO_FATAL_FAILURE(storm(kStormEvents));
    const long after = viewer.ResidentKb();
    ASSERT_TRUE(viewer.Program().Running()) << viewer.Program().Stderr();
    ASSERT_GT(before, 0);
    // Mesa 22 keeps about 0.4 kB of every display-list build for good (a
    // plain OpenGL program that rebuilds one list shows the same), and its
    // allocations grow the resident set in steps of 2 MB: that much growth is
    // allowed, on top of a few MB.
    const long allowedKb = 4096 + listBuilds;
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer holds freed memory in quarantine instead of reusing it,
    // so the resident set grows with every free there: the memory check is
    // the plain build's; this build checks the storm for memory errors.
    (void)allowedKb;
    (void)after;
#else
    EXPECT_LT(after - before, allowedKb) << "resident memory grew from " << before << " kB to "
                                         << after << " kB over " << listBuilds << " list builds";
#endif
    // Still answering: F10 ends it in the usual way.
    viewer.Keys({"F10"});
    ASSERT_TRUE(viewer.Program().WaitExit(60s)) << "F10 did not end the program";
    EXPECT_EQ(viewer.Program().ExitStatus(), 0) << viewer.Program().Stderr();
}

}  // namespace
