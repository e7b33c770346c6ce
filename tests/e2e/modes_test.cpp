// The program's start-up modes, run as a process under its own X server: what
// each command line starts, the single-instance guard, the settings window as
// it stands on the screen, and the ways a start fails.
#include <gtest/gtest.h>

// After gtest: Xlib's macros None and Bool would break its names.
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "assets/embedded.h"
#include "common/window_caption.h"
#include "platform/picture.h"
#include "tests/support/probe.h"
#include "tests/support/process.h"
#include "tests/support/xserver.h"

namespace {

using namespace std::chrono_literals;
using testsupport::Process;
using testsupport::WaitUntil;
using testsupport::XServer;

// The program's arguments: a command line split at its blanks.
std::vector<std::string> Arguments(const std::string& commandLine) {
    std::vector<std::string> arguments;
    std::istringstream words(commandLine);
    std::string word;
    while (words >> word) {
        arguments.push_back(word);
    }
    return arguments;
}

std::unique_ptr<Process> StartProgram(const XServer& server, std::vector<std::string> arguments,
                                      std::map<std::string, std::string> env = {}) {
    arguments.insert(arguments.begin(), QUINDRAL_BINARY);
    env.emplace("DISPLAY", server.DisplayName());
    return std::make_unique<Process>(arguments, env);
}

// Sees every top-level window that any client maps from now on.
class MapWatch {
public:
    explicit MapWatch(Display* display) : display_(display) {
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XSync(display_, False);
    }
    ~MapWatch() { XSelectInput(display_, DefaultRootWindow(display_), NoEventMask); }

    // True when a window was mapped since the watch began.
    bool AnyMapped() {
        XSync(display_, False);
        XEvent event;
        while (XCheckTypedEvent(display_, MapNotify, &event)) {
            mapped_ = true;
        }
        return mapped_;
    }

private:
    Display* display_;
    bool mapped_ = false;
};

using testsupport::WaitForShownCaption;

struct Attributes {
    int x = 0, y = 0;  // the outer corner, relative to the parent
    int outerWidth = 0, outerHeight = 0;
    bool mapped = false;
};

std::vector<std::pair<Window, Attributes>> ChildAttributes(Display* display, Window parent) {
    std::vector<std::pair<Window, Attributes>> result;
    for (Window child : testsupport::ChildrenOf(display, parent)) {
        XWindowAttributes raw;
        if (XGetWindowAttributes(display, child, &raw) != 0) {
            result.push_back({child,
                              {raw.x, raw.y, raw.width + 2 * raw.border_width,
                               raw.height + 2 * raw.border_width, raw.map_state != IsUnmapped}});
        }
    }
    return result;
}

enum class Outcome { Viewer, Settings, Nothing };

struct ModeCase {
    const char* commandLine;
    Outcome outcome;
};

std::ostream& operator<<(std::ostream& out, const ModeCase& c) {
    return out << "\"" << c.commandLine << "\"";
}

class ModesTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModesTest, TheCommandLineStartsItsMode) {
    XServer server;
    MapWatch watch(server.Probe());
    auto program = StartProgram(server, Arguments(GetParam().commandLine));
    Display* display = server.Probe();

    if (GetParam().outcome == Outcome::Nothing) {
        ASSERT_TRUE(program->WaitExit(20s)) << "the program did not end";
        EXPECT_EQ(program->ExitStatus(), 0) << program->Stderr();
        EXPECT_FALSE(watch.AnyMapped()) << "a window was shown";
        EXPECT_TRUE(testsupport::FindWindowsByTitle(display, WindowCaption).empty());
        return;
    }

    auto window = WaitForShownCaption(display);
    ASSERT_TRUE(window.has_value()) << "no window titled " << WindowCaption << "\n"
                                    << program->Stderr();
    auto geometry = testsupport::GetGeometry(display, *window);
    ASSERT_TRUE(geometry.has_value());
    if (GetParam().outcome == Outcome::Viewer) {
        // The whole screen, once its size is settled.
        EXPECT_TRUE(WaitUntil([&] {
            geometry = testsupport::GetGeometry(display, *window);
            return geometry && geometry->x == 0 && geometry->y == 0 &&
                   geometry->width == server.Width() && geometry->height == server.Height();
        })) << "viewer at "
            << geometry->x << "," << geometry->y << " " << geometry->width << "x"
            << geometry->height;
    } else {
        // The settings window: 9750 x 3615 twips at 15 twips per pixel.
        EXPECT_EQ(geometry->width, 650);
        EXPECT_EQ(geometry->height, 241);
    }
    EXPECT_TRUE(program->Running());
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, ModesTest,
    ::testing::Values(ModeCase{"", Outcome::Viewer}, ModeCase{"/s", Outcome::Viewer},
                      ModeCase{"/S 1234", Outcome::Viewer}, ModeCase{"/Sx", Outcome::Viewer},
                      ModeCase{"/c:1234", Outcome::Settings},
                      ModeCase{"/C 1234", Outcome::Settings}, ModeCase{"-s", Outcome::Nothing},
                      ModeCase{"s", Outcome::Nothing}, ModeCase{"/x", Outcome::Nothing},
                      ModeCase{"/", Outcome::Nothing}));

// The viewer ends with status 0 when the window system asks it to close.
TEST(ViewerTest, ACloseRequestEndsTheViewer) {
    XServer server;
    auto program = StartProgram(server, {"/S"});
    auto window = WaitForShownCaption(server.Probe());
    ASSERT_TRUE(window.has_value()) << program->Stderr();
    testsupport::SendCloseRequest(server.Probe(), *window);
    XFlush(server.Probe());
    ASSERT_TRUE(program->WaitExit(20s)) << "the viewer did not end";
    EXPECT_EQ(program->ExitStatus(), 0) << program->Stderr();
}

// Under a window manager the viewer covers the screen above every other
// window, stays out of the task list, and its drawing surface has the focus.
TEST(ViewerTest, IsTopmostFullScreenAndFocusedUnderAWindowManager) {
    XServer server;
    server.StartWindowManager();
    Display* display = server.Probe();
    auto program = StartProgram(server, {"/S"});
    auto window = WaitForShownCaption(display);
    ASSERT_TRUE(window.has_value()) << program->Stderr();

    std::vector<std::string> state;
    auto has = [&](const char* atom) {
        return std::find(state.begin(), state.end(), atom) != state.end();
    };
    EXPECT_TRUE(WaitUntil([&] {
        state = testsupport::AtomListProperty(display, *window, "_NET_WM_STATE");
        return has("_NET_WM_STATE_ABOVE");
    })) << "not topmost";
    EXPECT_TRUE(has("_NET_WM_STATE_FULLSCREEN"));
    EXPECT_TRUE(has("_NET_WM_STATE_SKIP_TASKBAR"));

    // The focus lies on the drawing surface: the child that covers the screen.
    Window surface = None;
    for (auto& [child, attributes] : ChildAttributes(display, *window)) {
        if (attributes.outerWidth == server.Width() && attributes.outerHeight == server.Height()) {
            surface = child;
        }
    }
    ASSERT_NE(surface, None);
    EXPECT_TRUE(WaitUntil([&] { return testsupport::FocusWindow(display) == surface; }))
        << "focus on 0x" << std::hex << testsupport::FocusWindow(display);
    auto geometry = testsupport::GetGeometry(display, *window);
    ASSERT_TRUE(geometry.has_value());
    EXPECT_EQ(geometry->x, 0);
    EXPECT_EQ(geometry->y, 0);
    EXPECT_EQ(geometry->width, server.Width());
    EXPECT_EQ(geometry->height, server.Height());
}

// The quality notices stand at the centre of the screen, hidden or not:
// ScaleWidth / 2 - 305, ScaleHeight / 2 - 40, 610 x 80 pixels.
struct NoticeCase {
    int width, height;
    int left, top;
};

std::ostream& operator<<(std::ostream& out, const NoticeCase& c) {
    return out << c.width << "x" << c.height;
}

class NoticeTest : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(NoticeTest, TheNoticesAreCentred) {
    const NoticeCase& c = GetParam();
    XServer server(c.width, c.height);
    Display* display = server.Probe();
    auto program = StartProgram(server, {"/S"});
    auto window = WaitForShownCaption(display);
    ASSERT_TRUE(window.has_value()) << program->Stderr();

    // The drawing surface covers the client area; the notices are the two
    // 610 x 80 boxes inside it.
    std::vector<Attributes> notices;
    bool placed = WaitUntil([&] {
        notices.clear();
        for (auto& [child, attributes] : ChildAttributes(display, *window)) {
            if (attributes.outerWidth != c.width || attributes.outerHeight != c.height) {
                continue;
            }
            for (auto& [inner, innerAttributes] : ChildAttributes(display, child)) {
                if (innerAttributes.outerWidth == 610 && innerAttributes.outerHeight == 80) {
                    notices.push_back(innerAttributes);
                }
            }
        }
        return notices.size() == 2 &&
               std::all_of(notices.begin(), notices.end(),
                           [&](const Attributes& a) { return a.x == c.left && a.y == c.top; });
    });
    EXPECT_TRUE(placed) << notices.size() << " notices found";
    for (const Attributes& notice : notices) {
        EXPECT_EQ(notice.x, c.left);
        EXPECT_EQ(notice.y, c.top);
    }
}

INSTANTIATE_TEST_SUITE_P(ScreenSizes, NoticeTest,
                         ::testing::Values(NoticeCase{1024, 768, 207, 344},
                                           NoticeCase{1920, 1080, 655, 500}));

// The settings window as it stands on a screen with no window manager:
// centred, its client area 650 x 241 pixels, white, the help picture from its
// top-left corner in a bordered box of 649 x 241 pixels.
TEST(SettingsWindowTest, ShowsTheHelpPictureCentred) {
    XServer server;
    Display* display = server.Probe();
    auto program = StartProgram(server, {"/C"});
    auto window = WaitForShownCaption(display);
    ASSERT_TRUE(window.has_value()) << program->Stderr();
    auto geometry = testsupport::GetGeometry(display, *window);
    ASSERT_TRUE(geometry.has_value());
    EXPECT_EQ(geometry->width, 650);
    EXPECT_EQ(geometry->height, 241);
    EXPECT_NEAR(geometry->x, (server.Width() - 650) / 2.0, 1.0);
    EXPECT_NEAR(geometry->y, (server.Height() - 241) / 2.0, 1.0);

    auto children = ChildAttributes(display, *window);
    ASSERT_EQ(children.size(), 1u) << "one picture box";
    auto [box, boxAttributes] = children.front();
    EXPECT_EQ(boxAttributes.x, 0);
    EXPECT_EQ(boxAttributes.y, 0);
    EXPECT_EQ(boxAttributes.outerWidth, 649);
    EXPECT_EQ(boxAttributes.outerHeight, 241);

    platform::Picture help(assets::HelpPicture());
    ASSERT_EQ(help.Width(), 650);
    ASSERT_EQ(help.Height(), 286);
    auto pictureAt = [&](int x, int y) {
        std::size_t offset = (static_cast<std::size_t>(y) * 650 + static_cast<std::size_t>(x)) * 3;
        return testsupport::Rgb{help.Rgb()[offset], help.Rgb()[offset + 1], help.Rgb()[offset + 2]};
    };

    // The picture is drawn unscaled from the box's inner top-left corner, so
    // every pixel of the box's inside is the picture's pixel at the same place.
    testsupport::Image inside;
    int mismatches = 0;
    WaitUntil([&] {
        inside = testsupport::Capture(display, box);
        if (inside.width < 600 || inside.height < 200) {
            return false;
        }
        mismatches = 0;
        for (int y = 0; y < inside.height; ++y) {
            for (int x = 0; x < inside.width; ++x) {
                if (testsupport::ColourDistance(inside.At(x, y), pictureAt(x, y)) > 2) {
                    ++mismatches;
                }
            }
        }
        return mismatches == 0;
    });
    EXPECT_EQ(mismatches, 0) << "of " << inside.width << " x " << inside.height << " pixels";
    if (mismatches != 0) {
        inside.SavePpm(::testing::TempDir() + "settings-box.ppm");
    }

    // Right of the box lies the form's own white background.
    testsupport::Image form = testsupport::Capture(display, *window);
    ASSERT_EQ(form.width, 650);
    for (int y = 0; y < form.height; y += 20) {
        EXPECT_EQ(form.At(649, y), (testsupport::Rgb{255, 255, 255})) << "row " << y;
    }
}

// Under a window manager the settings window is framed, keeps its client size
// and cannot be resized or maximised.
TEST(SettingsWindowTest, IsFixedSingleUnderAWindowManager) {
    XServer server;
    server.StartWindowManager();
    Display* display = server.Probe();
    auto program = StartProgram(server, {"/C"});
    auto window = WaitForShownCaption(display);
    ASSERT_TRUE(window.has_value()) << program->Stderr();

    EXPECT_NE(testsupport::ParentOf(display, *window), DefaultRootWindow(display))
        << "not framed by the window manager";
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_NE(XGetWMNormalHints(display, *window, &hints, &supplied), 0);
    ASSERT_TRUE(hints.flags & PMinSize);
    ASSERT_TRUE(hints.flags & PMaxSize);
    EXPECT_EQ(hints.min_width, 650);
    EXPECT_EQ(hints.min_height, 241);
    EXPECT_EQ(hints.max_width, 650);
    EXPECT_EQ(hints.max_height, 241);

    std::vector<std::string> actions;
    WaitUntil([&] {
        actions = testsupport::AtomListProperty(display, *window, "_NET_WM_ALLOWED_ACTIONS");
        return !actions.empty();
    });
    auto allowed = [&](const char* action) {
        return std::find(actions.begin(), actions.end(), action) != actions.end();
    };
    EXPECT_TRUE(allowed("_NET_WM_ACTION_CLOSE"));
    EXPECT_FALSE(allowed("_NET_WM_ACTION_RESIZE"));
    EXPECT_FALSE(allowed("_NET_WM_ACTION_MAXIMIZE_HORZ"));
    EXPECT_FALSE(allowed("_NET_WM_ACTION_MAXIMIZE_VERT"));

    // The client area stays 650 x 241 and its centre near the screen's centre
    // (the frame's title bar shifts it down a little).
    auto geometry = testsupport::GetGeometry(display, *window);
    ASSERT_TRUE(geometry.has_value());
    EXPECT_EQ(geometry->width, 650);
    EXPECT_EQ(geometry->height, 241);
    EXPECT_NEAR(geometry->x + 650 / 2.0, server.Width() / 2.0, 10.0);
    EXPECT_NEAR(geometry->y + 241 / 2.0, server.Height() / 2.0, 40.0);

    // Closing it ends the program.
    testsupport::SendCloseRequest(display, *window);
    XFlush(display);
    ASSERT_TRUE(program->WaitExit(20s)) << "the settings window did not end the program";
    EXPECT_EQ(program->ExitStatus(), 0) << program->Stderr();
}

// "/S" starts nothing while a window bears the caption: the settings window
// or the viewer of this program, or a window of another program, shown or
// hidden.
TEST(GuardTest, SlashSStartsNothingWhileTheSettingsWindowIsOpen) {
    XServer server;
    Display* display = server.Probe();
    auto settings = StartProgram(server, {"/C"});
    ASSERT_TRUE(WaitForShownCaption(display).has_value()) << settings->Stderr();

    auto second = StartProgram(server, {"/S"});
    ASSERT_TRUE(second->WaitExit(20s)) << "the second start did not end";
    EXPECT_EQ(second->ExitStatus(), 0) << second->Stderr();
    EXPECT_EQ(testsupport::FindWindowsByTitle(display, WindowCaption).size(), 1u);
    EXPECT_TRUE(settings->Running());
}

// A second "/S" while the viewer runs: it maps no window and ends, and the
// viewer runs on.
TEST(GuardTest, SlashSStartsNothingWhileAViewerRuns) {
    XServer server;
    Display* display = server.Probe();
    testsupport::TempDir runtime;
    const std::map<std::string, std::string> env = {{"XDG_RUNTIME_DIR", runtime.Path()}};
    auto viewer = StartProgram(server, {"/S"}, env);
    ASSERT_TRUE(WaitForShownCaption(display).has_value()) << viewer->Stderr();

    MapWatch watch(display);
    auto second = StartProgram(server, {"/S"}, env);
    ASSERT_TRUE(second->WaitExit(20s)) << "the second start did not end";
    EXPECT_EQ(second->ExitStatus(), 0) << second->Stderr();
    EXPECT_FALSE(watch.AnyMapped()) << "the second start showed a window";
    EXPECT_EQ(testsupport::FindWindowsByTitle(display, WindowCaption).size(), 1u);
    EXPECT_TRUE(viewer->Running()) << "the viewer ended";
}

class ForeignWindowGuardTest : public ::testing::TestWithParam<bool> {};

TEST_P(ForeignWindowGuardTest, SlashSStartsNothingWhileAnotherProgramBearsTheCaption) {
    bool mapped = GetParam();
    XServer server;
    Display* display = server.Probe();
    Process helper(
        {QUINDRAL_HELPER_DIR "/titled_window", WindowCaption, mapped ? "mapped" : "hidden"},
        {{"DISPLAY", server.DisplayName()}});
    // The helper prints its window's id once the window is on the screen (or,
    // hidden, exists): only then may no window be mapped any more.
    ASSERT_TRUE(WaitUntil([&] { return helper.Stdout().find('\n') != std::string::npos; }))
        << helper.Stderr();

    MapWatch watch(display);
    auto program = StartProgram(server, {"/S"});
    ASSERT_TRUE(program->WaitExit(20s)) << "the viewer started";
    EXPECT_EQ(program->ExitStatus(), 0) << program->Stderr();
    EXPECT_FALSE(watch.AnyMapped());
    EXPECT_EQ(testsupport::FindWindowsByTitle(display, WindowCaption).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(MappedOrHidden, ForeignWindowGuardTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "Mapped" : "Hidden";
                         });

// Starts that cannot go on: each ends at once with a clear message, a
// non-zero status and no window, never a crash.
TEST(FaultTest, AHandleBeyondThirtyTwoBitsStopsTheProgramAndNamesTheValue) {
    for (const char* commandLine : {"/P 99999999999", "/A 99999999999", "/P -2147483649"}) {
        SCOPED_TRACE(commandLine);
        XServer server;
        MapWatch watch(server.Probe());
        auto program = StartProgram(server, Arguments(commandLine));
        ASSERT_TRUE(program->WaitExit(20s));
        EXPECT_NE(program->ExitStatus(), 0);
        std::string value = Arguments(commandLine).back();
        EXPECT_NE(program->Stderr().find(value), std::string::npos) << program->Stderr();
        EXPECT_FALSE(watch.AnyMapped()) << "a window was shown";
        EXPECT_TRUE(testsupport::FindWindowsByTitle(server.Probe(), WindowCaption).empty());
    }
}

TEST(FaultTest, NoDisplayIsAClearMessage) {
    for (const char* commandLine : {"/S", "/C", "/P 1234"}) {
        SCOPED_TRACE(commandLine);
        std::vector<std::string> arguments = Arguments(commandLine);
        arguments.insert(arguments.begin(), QUINDRAL_BINARY);
        Process program(arguments, {{"DISPLAY", "\x01"}});
        ASSERT_TRUE(program.WaitExit(20s));
        EXPECT_NE(program.ExitStatus(), 0);
        EXPECT_LT(program.ExitStatus().value_or(0), 128) << "ended by a signal";
        std::string message = program.Stderr();
        std::transform(message.begin(), message.end(), message.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        EXPECT_NE(message.find("display"), std::string::npos) << program.Stderr();
        EXPECT_EQ(message.find("sanitizer"), std::string::npos) << program.Stderr();
    }
}

// A command line of a megabyte, in arguments of 100000 characters (the
// system's limit for one argument is 128 KiB).
std::vector<std::string> Megabyte(const std::string& mode, char filler) {
    std::vector<std::string> arguments = {mode};
    for (int i = 0; i < 10; ++i) {
        arguments.emplace_back(100000, filler);
    }
    return arguments;
}

TEST(FaultTest, AMegabyteCommandLineEndsAtOnce) {
    XServer server;
    MapWatch watch(server.Probe());
    struct {
        std::vector<std::string> arguments;
        bool overflows;
    } cases[] = {
        {Megabyte("/x", 'x'), false},  // an unknown mode
        {Megabyte("/P", 'z'), false},  // no number: handle 0
        {Megabyte("/P", '7'), true},   // a million digits: beyond any integer
        {Megabyte("/A", '7'), true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back().substr(0, 1));
        auto program = StartProgram(server, c.arguments);
        ASSERT_TRUE(program->WaitExit(60s)) << "the program did not end";
        if (c.overflows) {
            EXPECT_NE(program->ExitStatus(), 0);
            EXPECT_NE(program->Stderr().find("Overflow"), std::string::npos) << program->Stderr();
        } else {
            EXPECT_EQ(program->ExitStatus(), 0) << program->Stderr();
        }
        EXPECT_LT(program->Stderr().size(), 4096u) << "the message repeats the command line";
    }
    EXPECT_FALSE(watch.AnyMapped()) << "a window was shown";
}

}  // namespace
