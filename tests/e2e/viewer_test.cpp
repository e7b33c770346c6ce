// The viewer on the screen, run as a process under its own X server: the
// panorama seen from inside the sphere, the quality notice for its first
// seconds, the hidden cursor, the full-screen topmost window, the end on a
// close request, no temporary file left behind; and the one box of a server
// without OpenGL.
#include <gtest/gtest.h>

// After gtest: Xlib's macros None and Bool would break its names.
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "assets/embedded.h"
#include "platform/picture.h"
#include "tests/support/cursor.h"
#include "tests/support/probe.h"
#include "tests/support/process.h"
#include "tests/support/viewer.h"
#include "tests/support/xserver.h"

namespace {

using namespace std::chrono_literals;
using testsupport::Image;
using testsupport::Process;
using testsupport::Rgb;
using testsupport::ViewerProcess;
using testsupport::WaitUntil;
using testsupport::XServer;

// A picture decoded by the program's own picture facility, for comparing.
class Reference {
public:
    explicit Reference(std::span<const std::uint8_t> jpeg) : picture_(jpeg) {}
    int Width() const { return picture_.Width(); }
    int Height() const { return picture_.Height(); }

    Rgb At(int x, int y) const {
        const std::size_t offset =
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(Width()) +
             static_cast<std::size_t>(x)) *
            3;
        const auto& rgb = picture_.Rgb();
        return {rgb[offset], rgb[offset + 1], rgb[offset + 2]};
    }

    // Linear filtering between the four nearest pixels; columns wrap round.
    std::array<double, 3> Sample(double column, double row) const {
        const int x0 = static_cast<int>(std::floor(column));
        const int y0 = static_cast<int>(std::floor(row));
        const double fx = column - x0;
        const double fy = row - y0;
        std::array<double, 3> sum{};
        for (int dy = 0; dy <= 1; ++dy) {
            for (int dx = 0; dx <= 1; ++dx) {
                const int x = ((x0 + dx) % Width() + Width()) % Width();
                const int y = std::clamp(y0 + dy, 0, Height() - 1);
                const double weight = (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy);
                const Rgb pixel = At(x, y);
                sum[0] += weight * pixel.r;
                sum[1] += weight * pixel.g;
                sum[2] += weight * pixel.b;
            }
        }
        return sum;
    }

private:
    platform::Picture picture_;
};

// Pixels of the notice picture that differ from the screen where the notice
// box stands: its picture starts inside the box's one-pixel border.
int NoticeMismatches(const Image& screen, const Reference& notice, int left, int top) {
    int mismatches = 0;
    for (int y = 0; y < notice.Height() - 2; ++y) {
        for (int x = 0; x < notice.Width() - 2; ++x) {
            const int sx = left + 1 + x;
            const int sy = top + 1 + y;
            if (sx >= screen.width || sy >= screen.height ||
                testsupport::ColourDistance(screen.At(sx, sy), notice.At(x, y)) > 2) {
                ++mismatches;
            }
        }
    }
    return mismatches;
}

// Where the starting view shows a screen pixel: the ray from the eye at
// (0, 0, 18) through the pixel's centre (field of view 100 degrees, looking
// along -z, up +y) meets the sphere of radius 4800 (8000 scaled by 0.6). The
// result is the panorama's column and row (top-down), in pixels.
std::array<double, 2> PanoramaPointOf(double px, double py, int width, int height,
                                      const Reference& panorama) {
    const double tanHalf = std::tan(50 * std::numbers::pi / 180);
    const double aspect = static_cast<double>(width) / height;
    const double xn = (px + 0.5) / width * 2 - 1;
    const double yn = 1 - (py + 0.5) / height * 2;
    std::array<double, 3> d = {xn * aspect * tanHalf, yn * tanHalf, -1};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (double& c : d) {
        c /= length;
    }
    const std::array<double, 3> eye = {0, 0, 18};
    constexpr double kRadius = 4800;
    const double b = eye[2] * d[2];
    const double t = -b + std::sqrt(b * b - eye[2] * eye[2] + kRadius * kRadius);
    const std::array<double, 3> p = {eye[0] + t * d[0], eye[1] + t * d[1], eye[2] + t * d[2]};
    // Sphere vertex (cos lat cos lon, sin lat, cos lat sin lon); s = lon / 2 pi, t = lat / pi +
    // 1/2.
    double s = std::atan2(p[2], p[0]) / (2 * std::numbers::pi);
    s -= std::floor(s);
    const double tt = std::asin(p[1] / kRadius) / std::numbers::pi + 0.5;
    return {s * panorama.Width() - 0.5, (1 - tt) * panorama.Height() - 0.5};
}

struct Comparison {
    int checked = 0;
    int differing = 0;
    double worst = 0;
};

// Compares 9 x 9 blocks of the screen around sample points with the
// panorama as the starting view shows it; `map` turns a screen pixel into a
// panorama point (the true view, or a deliberately wrong one).
template <typename Map>
Comparison ComparePanorama(const Image& screen, const Reference& panorama,
                           const std::vector<std::array<int, 2>>& points, double tolerance,
                           Map map) {
    Comparison result;
    for (const auto& [cx, cy] : points) {
        std::array<double, 3> shown{};
        std::array<double, 3> expected{};
        for (int y = cy - 4; y <= cy + 4; ++y) {
            for (int x = cx - 4; x <= cx + 4; ++x) {
                const Rgb pixel = screen.At(x, y);
                shown[0] += pixel.r;
                shown[1] += pixel.g;
                shown[2] += pixel.b;
                const auto [column, row] = map(x, y);
                const auto sample = panorama.Sample(column, row);
                for (int c = 0; c < 3; ++c) {
                    expected[c] += sample[c];
                }
            }
        }
        double difference = 0;
        for (int c = 0; c < 3; ++c) {
            difference = std::max(difference, std::abs(shown[c] - expected[c]) / 81);
        }
        ++result.checked;
        result.worst = std::max(result.worst, difference);
        if (difference > tolerance) {
            ++result.differing;
        }
    }
    return result;
}

// The top-level window (or window-manager frame) that holds `window`.
Window TopLevelOf(Display* display, Window window) {
    const Window root = DefaultRootWindow(display);
    while (window != None) {
        const Window parent = testsupport::ParentOf(display, window);
        if (parent == root || parent == None) {
            return window;
        }
        window = parent;
    }
    return None;
}

// The root's child that lies above all others among those that can be
// seen on the screen (a window manager keeps 1 x 1 helper windows of its own).
Window TopmostShown(Display* display) {
    Window top = None;
    const Screen* screen = DefaultScreenOfDisplay(display);
    for (Window child : testsupport::ChildrenOf(display, DefaultRootWindow(display))) {
        XWindowAttributes a;
        if (XGetWindowAttributes(display, child, &a) != 0 && a.map_state == IsViewable &&
            a.width > 1 && a.height > 1 && a.x < WidthOfScreen(screen) &&
            a.y < HeightOfScreen(screen) && a.x + a.width > 0 && a.y + a.height > 0) {
            top = child;  // bottom to top
        }
    }
    return top;
}

struct ScreenCase {
    int width, height;
    bool windowManager;
};

std::ostream& operator<<(std::ostream& out, const ScreenCase& c) {
    return out << c.width << "x" << c.height << (c.windowManager ? " under openbox" : " bare");
}

class ViewerScreenTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ViewerScreenTest, ShowsThePanoramaAndTheNoticeThenEndsOnClose) {
    const ScreenCase& c = GetParam();
    XServer server(c.width, c.height);
    if (c.windowManager) {
        server.StartWindowManager();
    }
    Display* display = server.Probe();
    int eventBase = 0;
    int errorBase = 0;
    ASSERT_TRUE(XFixesQueryExtension(display, &eventBase, &errorBase));
    ViewerProcess viewer(server);
    Process& program = viewer.Program();
    auto window = viewer.WaitShown();
    ASSERT_TRUE(window.has_value()) << program.Stderr();

    // Full screen, above every other window.
    EXPECT_TRUE(WaitUntil([&] {
        auto geometry = testsupport::GetGeometry(display, *window);
        return geometry && geometry->x == 0 && geometry->y == 0 && geometry->width == c.width &&
               geometry->height == c.height;
    })) << "not full screen";
    EXPECT_TRUE(WaitUntil([&] { return TopmostShown(display) == TopLevelOf(display, *window); }))
        << "another window lies above the viewer";
    if (c.windowManager) {
        EXPECT_TRUE(WaitUntil([&] {
            auto state = testsupport::AtomListProperty(display, *window, "_NET_WM_STATE");
            return std::find(state.begin(), state.end(), "_NET_WM_STATE_ABOVE") != state.end();
        })) << "not kept above other windows";
    }

    // The medium-quality notice at the centre: its picture, pixel for pixel.
    const Reference notice(assets::MediumQualityNotice());
    const int left = c.width / 2 - 305;
    const int top = c.height / 2 - 40;
    Image screen;
    int mismatches = -1;
    const bool noticeShown = WaitUntil([&] {
        screen = testsupport::Capture(display);
        mismatches = NoticeMismatches(screen, notice, left, top);
        return mismatches == 0;
    });
    EXPECT_TRUE(noticeShown) << mismatches << " pixels of the notice differ";

    // The panorama around the notice, in that same first frame: points above,
    // below and beside the centre, where the view looks along -z.
    const Reference panorama(assets::PanoramaLarge());
    const double k = c.height / 768.0;
    std::vector<std::array<int, 2>> points;
    for (int dx : {-400, -200, 0, 200, 400}) {
        for (int dy : {-150, 150}) {
            points.push_back(
                {c.width / 2 + static_cast<int>(dx * k), c.height / 2 + static_cast<int>(dy * k)});
        }
    }
    points.push_back({c.width / 2 - static_cast<int>(420 * k), c.height / 2});
    points.push_back({c.width / 2 + static_cast<int>(420 * k), c.height / 2});
    constexpr double kTolerance = 8;
    auto view = [&](int x, int y) { return PanoramaPointOf(x, y, c.width, c.height, panorama); };
    const Comparison shown = ComparePanorama(screen, panorama, points, kTolerance, view);
    EXPECT_EQ(shown.differing, 0) << "worst difference " << shown.worst;
    // The comparison tells views apart: the panorama mirrored or upside down fails it.
    auto mirrored = [&](int x, int y) {
        auto [column, row] = view(x, y);
        return std::array{2 * 0.75 * panorama.Width() - column, row};
    };
    auto upsideDown = [&](int x, int y) {
        auto [column, row] = view(x, y);
        return std::array{column, panorama.Height() - 1 - row};
    };
    EXPECT_GT(ComparePanorama(screen, panorama, points, kTolerance, mirrored).differing, 6);
    EXPECT_GT(ComparePanorama(screen, panorama, points, kTolerance, upsideDown).differing, 6);
    if (!noticeShown || shown.differing != 0) {
        screen.SavePpm(::testing::TempDir() + "viewer-screen.ppm");
    }

    // The cursor is hidden over the viewer; the texture's folder is gone.
    EXPECT_TRUE(testsupport::CursorIsInvisible(display));
    EXPECT_TRUE(std::filesystem::is_empty(viewer.RuntimePath())) << "a temporary file was left";

    // The notice goes after about five seconds.
    EXPECT_TRUE(WaitUntil(
        [&] {
            return NoticeMismatches(testsupport::Capture(display), notice, left, top) >
                   (notice.Width() - 2) * (notice.Height() - 2) / 2;
        },
        15s))
        << "the notice is still shown";

    // A close request ends the program normally. (The server shows the
    // cursor again once the program is gone, whatever the program did: the
    // cursor that the exit sequence gives back is checked where it can
    // fail, with the viewer in the test's own process.)
    testsupport::SendCloseRequest(display, *window);
    XFlush(display);
    ASSERT_TRUE(program.WaitExit(20s)) << "the viewer did not end";
    EXPECT_EQ(program.ExitStatus(), 0) << program.Stderr();
    EXPECT_TRUE(std::filesystem::is_empty(viewer.RuntimePath()));
}

INSTANTIATE_TEST_SUITE_P(Screens, ViewerScreenTest,
                         ::testing::Values(ScreenCase{1024, 768, false},
                                           ScreenCase{1920, 1080, false},
                                           ScreenCase{1024, 768, true}),
                         [](const ::testing::TestParamInfo<ScreenCase>& param) {
                             return std::to_string(param.param.width) + "x" +
                                    std::to_string(param.param.height) +
                                    (param.param.windowManager ? "Openbox" : "Bare");
                         });

// The mean difference of single pixels (per channel) between the screen and
// the panorama as the starting view shows it, over 21 x 21 blocks around the
// points: unlike block averages, it sees how sharp the texture is.
double PixelDifference(const Image& screen, const Reference& panorama,
                       const std::vector<std::array<int, 2>>& points) {
    double sum = 0;
    int count = 0;
    for (const auto& [cx, cy] : points) {
        for (int y = cy - 10; y <= cy + 10; ++y) {
            for (int x = cx - 10; x <= cx + 10; ++x) {
                const auto [column, row] =
                    PanoramaPointOf(x, y, screen.width, screen.height, panorama);
                const auto expected = panorama.Sample(column, row);
                const Rgb pixel = screen.At(x, y);
                sum += std::abs(pixel.r - expected[0]) + std::abs(pixel.g - expected[1]) +
                       std::abs(pixel.b - expected[2]);
                count += 3;
            }
        }
    }
    return sum / count;
}

// On an OpenGL whose largest texture is 1024 (the test build of the program
// reads that size), the viewer uploads the 1024 x 1024 panorama and shows
// the low-quality notice, not the medium one.
TEST(ViewerLowQualityTest, TakesTheSmallPanoramaAndShowsTheLowNotice) {
    constexpr int kWidth = 1024;
    constexpr int kHeight = 768;
    XServer server(kWidth, kHeight);
    Display* display = server.Probe();
    ViewerProcess viewer(server, QUINDRAL_MAX_TEXTURE_1024_BINARY);
    Process& program = viewer.Program();
    auto window = viewer.WaitShown();
    ASSERT_TRUE(window.has_value()) << program.Stderr();

    const Reference low(assets::LowQualityNotice());
    const Reference medium(assets::MediumQualityNotice());
    const int left = kWidth / 2 - 305;
    const int top = kHeight / 2 - 40;
    Image screen;
    int mismatches = -1;
    EXPECT_TRUE(WaitUntil([&] {
        screen = testsupport::Capture(display);
        mismatches = NoticeMismatches(screen, low, left, top);
        return mismatches == 0;
    })) << mismatches << " pixels of the low-quality notice differ";
    const int noticePixels = (low.Width() - 2) * (low.Height() - 2);
    EXPECT_GT(NoticeMismatches(screen, medium, left, top), noticePixels / 10)
        << "the two notices look alike";

    // One upload, of the small panorama's size; on the screen the small
    // panorama's pixels, closer than the large one's.
    const std::string said = program.Stderr();
    EXPECT_NE(said.find("texture image: level 0, 1024 x 1024\n"), std::string::npos) << said;
    EXPECT_EQ(said.find("texture image:"), said.rfind("texture image:")) << said;
    const Reference small(assets::PanoramaSmall());
    const Reference large(assets::PanoramaLarge());
    std::vector<std::array<int, 2>> points;
    for (int dx : {-400, -200, 0, 200, 400}) {
        for (int dy : {-150, 150}) {
            points.push_back({kWidth / 2 + dx, kHeight / 2 + dy});
        }
    }
    const double toSmall = PixelDifference(screen, small, points);
    const double toLarge = PixelDifference(screen, large, points);
    EXPECT_LT(toSmall, 3) << "the screen does not show the small panorama";
    EXPECT_GT(toLarge, 2 * toSmall) << "the screen is as close to the large panorama";

    testsupport::SendCloseRequest(display, *window);
    XFlush(display);
    ASSERT_TRUE(program.WaitExit(20s)) << "the viewer did not end";
    EXPECT_EQ(program.ExitStatus(), 0) << program.Stderr();
}

// Without GLX no pixel format matches: exactly one fatal-error box, which
// Enter closes, and the program ends with a non-zero status.
TEST(ViewerWithoutGlxTest, ShowsOneFatalErrorBoxAndEnds) {
    XServer server(1024, 768, {"-extension", "GLX"});
    Display* display = server.Probe();
    ViewerProcess viewer(server);
    Process& program = viewer.Program();
    const std::string title = "Fatal Error In Quindral";
    std::vector<Window> boxes;
    ASSERT_TRUE(WaitUntil([&] {
        boxes = testsupport::FindWindowsByTitle(display, title);
        if (boxes.size() != 1) {
            return false;
        }
        auto geometry = testsupport::GetGeometry(display, boxes.front());
        return geometry && geometry->viewable && testsupport::FocusWindow(display) == boxes.front();
    })) << program.Stderr();
    EXPECT_NE(program.Stderr().find("Fatal Error: Could not retrieve pixel format!"),
              std::string::npos)
        << program.Stderr();
    EXPECT_TRUE(program.Running()) << "the box waits for its answer";

    Process key({"/usr/bin/xdotool", "key", "Return"}, {{"DISPLAY", server.DisplayName()}});
    ASSERT_TRUE(key.WaitExit(10s));
    ASSERT_TRUE(program.WaitExit(20s)) << "the program did not end after the box";
    EXPECT_NE(program.ExitStatus(), 0);
    EXPECT_LT(program.ExitStatus().value_or(0), 128) << "ended by a signal";
    EXPECT_EQ(testsupport::FindWindowsByTitle(display, title).size(), 0u);
    // Neither a second box nor the set-up's own notice came.
    EXPECT_EQ(program.Stderr().find("Hata"), std::string::npos) << program.Stderr();
    EXPECT_EQ(program.Stderr().find("Fatal Error:"), program.Stderr().rfind("Fatal Error:"));
}

}  // namespace
