// The "/P" mode run as a process beside a stand-in host (tests/helpers/
// preview_host): the panel inside the host's window, the ends of the preview,
// close requests from another client, and handles that name no window.
#include <gtest/gtest.h>

// After gtest: Xlib's macros None and Bool would break its names.
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/window_caption.h"
#include "tests/support/probe.h"
#include "tests/support/process.h"
#include "tests/support/xserver.h"

namespace {

using namespace std::chrono_literals;
using testsupport::Process;
using testsupport::WaitUntil;
using testsupport::XServer;

// The watch of the host's window ticks every 400 ms. The plain build checks
// that the end comes at the next tick, or at the first one counted from the
// program's start, with margins for a loaded machine; the sanitizer build,
// many times slower, checks only that the end comes.
#if defined(__SANITIZE_ADDRESS__)
constexpr auto kNextTick = 60s;
constexpr auto kStartAndFirstTick = 60s;
#else
constexpr auto kNextTick = 400ms + 4600ms;
constexpr auto kStartAndFirstTick = 10s;
#endif

std::unique_ptr<Process> StartProgram(const XServer& server, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), QUINDRAL_BINARY);
    return std::make_unique<Process>(
        arguments, std::map<std::string, std::string>{{"DISPLAY", server.DisplayName()}});
}

// A stand-in host: its process and the window id it printed.
struct Host {
    std::unique_ptr<Process> process;
    Window window = None;
};

Host StartHost(const XServer& server, int width, int height,
               std::vector<std::string> options = {}) {
    std::vector<std::string> arguments = {QUINDRAL_HELPER_DIR "/preview_host",
                                          std::to_string(width), std::to_string(height)};
    arguments.insert(arguments.end(), options.begin(), options.end());
    Host host;
    host.process = std::make_unique<Process>(
        arguments, std::map<std::string, std::string>{{"DISPLAY", server.DisplayName()}});
    WaitUntil([&] { return host.process->Stdout().find('\n') != std::string::npos; });
    std::istringstream(host.process->Stdout()) >> host.window;
    return host;
}

// The panel: the one child of the host's window once the program has placed it.
Window WaitForPanel(Display* display, Window host) {
    Window panel = None;
    WaitUntil([&] {
        auto children = testsupport::ChildrenOf(display, host);
        panel = children.size() == 1 ? children.front() : None;
        return panel != None;
    });
    return panel;
}

bool HasXError(const std::string& stderrText) {
    return stderrText.find("X error") != std::string::npos;
}

// Counts the windows that a window manager frames or that land on the root
// as managed windows from now on: every map of a root child that is not
// override-redirect.
class RootMapWatch {
public:
    explicit RootMapWatch(Display* display) : display_(display) {
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XSync(display_, False);
    }
    ~RootMapWatch() { XSelectInput(display_, DefaultRootWindow(display_), NoEventMask); }

    int ManagedMaps() {
        Drain();
        return managed_;
    }
    // Every map on the root, bare windows included.
    int AllMaps() {
        Drain();
        return all_;
    }

private:
    void Drain() {
        XSync(display_, False);
        XEvent event;
        while (XCheckTypedEvent(display_, MapNotify, &event)) {
            if (event.xmap.event == DefaultRootWindow(display_)) {
                ++all_;
                managed_ += event.xmap.override_redirect ? 0 : 1;
            }
        }
    }

    Display* display_;
    int managed_ = 0;
    int all_ = 0;
};

// Where the labels stand at 15 twips per pixel, and the rows in which each
// one alone draws: its left edge in pixels and whether it is red.
struct LabelBand {
    const char* name;
    int left;
    int firstRow, endRow;
    bool red;
};
constexpr LabelBand kBands[] = {
    {"Label1(0)", 480 / 15, 2, 16, false},  {"Label1(1)", 480 / 15, 24, 34, false},
    {"Label1(3)", 480 / 15, 50, 62, false}, {"Label1(5)", 600 / 15, 66, 78, false},
    {"Label1(4)", 240 / 15, 90, 106, true},
};

bool IsBlack(testsupport::Rgb pixel) {
    return testsupport::ColourDistance(pixel, {0, 0, 0}) <= 8;
}
bool IsWhiteInk(testsupport::Rgb pixel) {
    return pixel.r > 200 && pixel.g > 200 && pixel.b > 200;
}
bool IsRedInk(testsupport::Rgb pixel) {
    return pixel.r > 200 && pixel.g < 50 && pixel.b < 50;
}

// What is wrong with a screenshot of the host's window: empty when the panel
// is black with each label's ink starting at its own left edge.
std::string PanelFaults(const testsupport::Image& image, int width, int height) {
    std::ostringstream faults;
    if (image.width != width || image.height != height) {
        faults << "image " << image.width << "x" << image.height << "; ";
        return faults.str();
    }
    for (const LabelBand& band : kBands) {
        int firstInk = -1;
        bool wrongInk = false;
        for (int y = band.firstRow; y < band.endRow; ++y) {
            for (int x = 0; x < width; ++x) {
                testsupport::Rgb pixel = image.At(x, y);
                if (band.red ? IsRedInk(pixel) : IsWhiteInk(pixel)) {
                    if (firstInk < 0 || x < firstInk) {
                        firstInk = x;
                    }
                }
                wrongInk = wrongInk || (band.red ? pixel.g > 100 : IsRedInk(pixel));
            }
        }
        if (firstInk < band.left || firstInk > band.left + 5) {
            faults << band.name << " ink from x " << firstInk << "; ";
        }
        if (wrongInk) {
            faults << band.name << " has ink of another colour; ";
        }
    }
    // Black around the text: the left edge, the right edge beside the white
    // lines, and the bottom row.
    for (int y = 0; y < height; ++y) {
        int blackUpTo = y < 86 ? 32 : 16;
        for (int x = 0; x < blackUpTo; ++x) {
            if (!IsBlack(image.At(x, y))) {
                faults << "not black at " << x << "," << y << "; ";
                return faults.str();
            }
        }
        if ((y < 86 && !IsBlack(image.At(width - 1, y))) ||
            (y == height - 1 && !IsBlack(image.At(width / 2, y)))) {
            faults << "not black at the edge in row " << y << "; ";
            return faults.str();
        }
    }
    return faults.str();
}

struct PanelCase {
    int width, height;
    bool windowManager;
};

std::ostream& operator<<(std::ostream& out, const PanelCase& c) {
    return out << c.width << "x" << c.height << (c.windowManager ? " under openbox" : "");
}

class PanelTest : public ::testing::TestWithParam<PanelCase> {};

TEST_P(PanelTest, ThePanelCoversTheHostWindowWithTheTitle) {
    const PanelCase& c = GetParam();
    XServer server;
    Display* display = server.Probe();
    if (c.windowManager) {
        server.StartWindowManager();
    }
    Host host = StartHost(server, c.width, c.height);
    ASSERT_NE(host.window, None) << host.process->Stderr();
    if (c.windowManager) {
        ASSERT_TRUE(WaitUntil([&] {
            return testsupport::ParentOf(display, host.window) != DefaultRootWindow(display);
        })) << "the host was not framed";
    }
    RootMapWatch watch(display);
    auto program = StartProgram(server, {"/P", std::to_string(host.window)});

    Window panel = WaitForPanel(display, host.window);
    ASSERT_NE(panel, None) << program->Stderr();
    XWindowAttributes attributes;
    ASSERT_NE(XGetWindowAttributes(display, panel, &attributes), 0);
    EXPECT_EQ(attributes.x, 0);
    EXPECT_EQ(attributes.y, 0);
    EXPECT_EQ(attributes.width, c.width);
    EXPECT_EQ(attributes.height, c.height);
    EXPECT_EQ(attributes.border_width, 0);
    EXPECT_EQ(attributes.map_state, IsViewable);

    testsupport::Image image;
    std::string faults;
    WaitUntil([&] {
        image = testsupport::Capture(display, host.window);
        faults = PanelFaults(image, c.width, c.height);
        return faults.empty();
    });
    EXPECT_EQ(faults, "");
    if (!faults.empty()) {
        image.SavePpm(::testing::TempDir() + "preview-panel.ppm");
    }

    // A few ticks of the watch later the panel is still in place, and no
    // window of the program ever landed on the root as a managed window.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(testsupport::ChildrenOf(display, host.window), std::vector<Window>{panel});
    EXPECT_EQ(watch.ManagedMaps(), 0) << "a window of the program was framed";
    EXPECT_TRUE(program->Running()) << program->Stderr();
    EXPECT_FALSE(HasXError(program->Stderr())) << program->Stderr();
}

INSTANTIATE_TEST_SUITE_P(HostSizes, PanelTest,
                         ::testing::Values(PanelCase{200, 150, false}, PanelCase{320, 240, true}));

// The ways a host's window goes: destroyed by its host, with the host's
// whole process, or a child window of another program destroyed inside its
// top-level window.
struct GoneCase {
    const char* name;
    std::vector<std::string> hostOptions;
    int signal;  // sent to the host once the panel is in place
};

std::ostream& operator<<(std::ostream& out, const GoneCase& c) {
    return out << c.name;
}

class HostGoneTest : public ::testing::TestWithParam<GoneCase> {};

TEST_P(HostGoneTest, TheProgramEndsAtTheNextTick) {
    const GoneCase& c = GetParam();
    XServer server;
    server.StartWindowManager();
    Display* display = server.Probe();
    Host host = StartHost(server, 160, 120, c.hostOptions);
    ASSERT_NE(host.window, None) << host.process->Stderr();
    auto program = StartProgram(server, {"/P", std::to_string(host.window)});
    ASSERT_NE(WaitForPanel(display, host.window), None) << program->Stderr();

    host.process->Signal(c.signal);
    ASSERT_TRUE(WaitUntil([&] { return !testsupport::GetGeometry(display, host.window); }, 60s))
        << "the host's window stayed";
    ASSERT_TRUE(program->WaitExit(kNextTick)) << "the preview outlived its host's window";
    EXPECT_EQ(program->ExitStatus(), 0) << program->Stderr();
    EXPECT_FALSE(HasXError(program->Stderr())) << program->Stderr();
}

INSTANTIATE_TEST_SUITE_P(
    Ends, HostGoneTest,
    ::testing::Values(GoneCase{"WindowDestroyed", {}, SIGUSR1},
                      GoneCase{"HostProcessEnds", {}, SIGTERM},
                      GoneCase{"ChildWindowOfAnotherProgram", {"--child"}, SIGUSR1}),
    [](const ::testing::TestParamInfo<GoneCase>& param) { return param.param.name; });

// The host's window goes at any moment of the program's start: before the
// handle is read, during the Load event, or just after it. The program ends
// quietly in every case.
TEST(HostGoneTest, AWindowDestroyedDuringTheStartEndsTheProgramQuietly) {
    XServer server;
    for (int delayMs : {0, 5, 15, 30, 50, 80, 120, 200}) {
        SCOPED_TRACE("destroyed after " + std::to_string(delayMs) + " ms");
        Host host = StartHost(server, 160, 120, {"--destroy-after", std::to_string(delayMs)});
        ASSERT_NE(host.window, None) << host.process->Stderr();
        auto program = StartProgram(server, {"/P", std::to_string(host.window)});
        ASSERT_TRUE(program->WaitExit(60s)) << "the preview did not end";
        EXPECT_EQ(program->ExitStatus(), 0) << program->Stderr();
        EXPECT_FALSE(HasXError(program->Stderr())) << program->Stderr();
    }
}

// A close request sent by another client to the panel takes it out of the
// host's window into the program's hidden form (not destroyed), and the
// next tick ends the program; the host's window stays.
TEST(CloseRequestTest, TakesThePanelBackAndEndsAtTheNextTick) {
    XServer server;
    Display* display = server.Probe();
    Host host = StartHost(server, 160, 120);
    ASSERT_NE(host.window, None) << host.process->Stderr();
    auto program = StartProgram(server, {"/P", std::to_string(host.window)});
    Window panel = WaitForPanel(display, host.window);
    ASSERT_NE(panel, None) << program->Stderr();
    auto forms = testsupport::FindWindowsByTitle(display, WindowCaption);
    ASSERT_EQ(forms.size(), 1u) << "the hidden preview form";

    XSelectInput(display, panel, StructureNotifyMask);
    testsupport::SendCloseRequest(display, panel);
    XFlush(display);

    // The first thing that happens to the panel is its move into the form.
    XEvent event;
    bool seen = WaitUntil([&] {
        return XCheckWindowEvent(display, panel, StructureNotifyMask, &event) &&
               (event.type == ReparentNotify || event.type == DestroyNotify);
    });
    ASSERT_TRUE(seen) << "the panel stayed in the host's window";
    ASSERT_EQ(event.type, ReparentNotify) << "the panel was destroyed in the host's window";
    EXPECT_EQ(event.xreparent.parent, forms.front());

    ASSERT_TRUE(program->WaitExit(kNextTick)) << "the program did not end";
    EXPECT_EQ(program->ExitStatus(), 0) << program->Stderr();
    EXPECT_FALSE(HasXError(program->Stderr())) << program->Stderr();
    EXPECT_TRUE(host.process->Running());
    EXPECT_TRUE(testsupport::GetGeometry(display, host.window).has_value());
}

// Command lines whose handle names no window: the first tick ends the
// program, and no window is shown (or framed) on the way, under openbox.
TEST(BadHandleTest, EndsAtTheFirstTickShowingNothing) {
    XServer server;
    server.StartWindowManager();
    Display* display = server.Probe();
    // A window id that is no longer a window. Its host keeps its connection,
    // so that the server gives the id to no other client.
    Host gone = StartHost(server, 50, 50, {"--destroy-after", "0"});
    ASSERT_NE(gone.window, None);
    ASSERT_TRUE(WaitUntil([&] { return !testsupport::GetGeometry(display, gone.window); }));

    RootMapWatch watch(display);
    for (std::vector<std::string> arguments :
         {std::vector<std::string>{"/P"}, {"/P", "abc"}, {"/P", std::to_string(gone.window)}}) {
        SCOPED_TRACE(arguments.back());
        auto program = StartProgram(server, arguments);
        ASSERT_TRUE(program->WaitExit(kStartAndFirstTick)) << "the preview did not end";
        EXPECT_EQ(program->ExitStatus(), 0) << program->Stderr();
        EXPECT_FALSE(HasXError(program->Stderr())) << program->Stderr();
        EXPECT_EQ(watch.AllMaps(), 0) << "a window of the program was shown";
    }
}

// The hidden preview form bears the caption, so "/S" starts nothing while a
// preview runs.
TEST(GuardWhilePreviewTest, SlashSEndsAtOnce) {
    XServer server;
    Display* display = server.Probe();
    Host host = StartHost(server, 160, 120);
    ASSERT_NE(host.window, None);
    auto preview = StartProgram(server, {"/P", std::to_string(host.window)});
    ASSERT_NE(WaitForPanel(display, host.window), None) << preview->Stderr();

    RootMapWatch watch(display);
    auto viewer = StartProgram(server, {"/S"});
    ASSERT_TRUE(viewer->WaitExit(60s)) << "the viewer started";
    EXPECT_EQ(viewer->ExitStatus(), 0) << viewer->Stderr();
    EXPECT_EQ(watch.ManagedMaps(), 0);
    EXPECT_EQ(testsupport::FindWindowsByTitle(display, WindowCaption).size(), 1u);
    EXPECT_TRUE(preview->Running());
}

}  // namespace
