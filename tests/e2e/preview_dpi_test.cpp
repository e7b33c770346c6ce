// The "/P" panel at screen DPIs where 1440 / DPI is whole and where it is
// not, told by the server's size in millimetres (Xvfb -dpi) or by the
// Xft.dpi resource: the panel covers the host's window exactly, and the
// labels stand at their twips positions at the whole-number factor.
#include <gtest/gtest.h>

// After gtest: Xlib's macros None and Bool would break its names.
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/probe.h"
#include "tests/support/process.h"
#include "tests/support/xserver.h"

namespace {

using testsupport::Process;
using testsupport::WaitUntil;
using testsupport::XServer;

struct DpiCase {
    const char* name;
    const char* serverDpi;  // Xvfb -dpi
    const char* resources;  // RESOURCE_MANAGER on the root; nullptr for none
    int twipsPerPixel;      // what the layer must make of it
};

std::ostream& operator<<(std::ostream& out, const DpiCase& c) {
    return out << c.name;
}

// A stand-in host's window of W x H pixels, and the program previewing in it.
struct Preview {
    std::unique_ptr<Process> host;
    Window window = None;
    std::unique_ptr<Process> program;
    Window panel = None;
};

Preview StartPreview(const XServer& server, int width, int height) {
    const std::map<std::string, std::string> env = {{"DISPLAY", server.DisplayName()}};
    Preview preview;
    preview.host = std::make_unique<Process>(
        std::vector<std::string>{QUINDRAL_HELPER_DIR "/preview_host", std::to_string(width),
                                 std::to_string(height)},
        env);
    WaitUntil([&] { return preview.host->Stdout().find('\n') != std::string::npos; });
    std::istringstream(preview.host->Stdout()) >> preview.window;
    if (preview.window == None) {
        return preview;
    }
    preview.program = std::make_unique<Process>(
        std::vector<std::string>{QUINDRAL_BINARY, "/P", std::to_string(preview.window)}, env);
    // The panel is the host window's one child once the program has placed it.
    WaitUntil([&] {
        auto children = testsupport::ChildrenOf(server.Probe(), preview.window);
        preview.panel = children.size() == 1 ? children.front() : None;
        return preview.panel != None;
    });
    return preview;
}

bool IsHostWhite(testsupport::Rgb pixel) {
    return pixel.r > 200 && pixel.g > 200 && pixel.b > 200;
}
bool IsRedInk(testsupport::Rgb pixel) {
    return pixel.r > 200 && pixel.g < 50 && pixel.b < 50;
}

// What is wrong with a screenshot of a 300 x 200 host's window at the
// factor f: empty when no host white shows along the right and bottom
// edges, and the white and the red labels start at their twips left edges
// (480 and 240 twips).
std::string PanelFaults(const testsupport::Image& image, int f) {
    std::ostringstream faults;
    for (int x = 0; x < image.width; ++x) {
        if (IsHostWhite(image.At(x, image.height - 1))) {
            faults << "host white in the bottom row at x " << x << "; ";
            break;
        }
    }
    for (int y = 0; y < image.height; ++y) {
        if (IsHostWhite(image.At(image.width - 1, y))) {
            faults << "host white in the right column at y " << y << "; ";
            break;
        }
    }
    int whiteLeft = image.width, redLeft = image.width;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            testsupport::Rgb pixel = image.At(x, y);
            if (IsHostWhite(pixel)) {
                whiteLeft = std::min(whiteLeft, x);
            } else if (IsRedInk(pixel)) {
                redLeft = std::min(redLeft, x);
            }
        }
    }
    // A glyph's ink starts at most a few pixels right of the label's edge.
    auto expectLeft = [&](const char* what, int ink, int twips) {
        const int edge = (twips + f / 2) / f;
        if (ink < edge - 1 || ink > edge + 4) {
            faults << what << " ink from x " << ink << ", its edge at " << edge << "; ";
        }
    };
    expectLeft("white", whiteLeft, 480);
    expectLeft("red", redLeft, 240);
    return faults.str();
}

class PreviewDpiTest : public ::testing::TestWithParam<DpiCase> {};

TEST_P(PreviewDpiTest, ThePanelCoversTheHostWindowExactly) {
    const DpiCase& c = GetParam();
    XServer server(1024, 768, {"-dpi", c.serverDpi});
    Display* display = server.Probe();
    if (c.resources != nullptr) {
        const std::string text = c.resources;
        XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
        XSync(display, False);
    }

    // Sizes that are no multiple of anything in particular cover exactly too.
    for (auto [width, height] : {std::pair{300, 200}, std::pair{157, 113}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        Preview preview = StartPreview(server, width, height);
        ASSERT_NE(preview.window, None) << preview.host->Stderr();
        ASSERT_NE(preview.panel, None) << "no panel in the host's window; "
                                       << preview.program->Stderr();
        auto geometry = testsupport::GetGeometry(display, preview.panel);
        ASSERT_TRUE(geometry);
        auto host = testsupport::GetGeometry(display, preview.window);
        ASSERT_TRUE(host);
        EXPECT_EQ(geometry->x - host->x, 0);
        EXPECT_EQ(geometry->y - host->y, 0);
        EXPECT_EQ(geometry->width, width);
        EXPECT_EQ(geometry->height, height);

        if (width == 300) {
            testsupport::Image image;
            std::string faults;
            const bool drawn = WaitUntil([&] {
                image = testsupport::Capture(display, preview.window);
                faults = PanelFaults(image, c.twipsPerPixel);
                return faults.empty();
            });
            EXPECT_TRUE(drawn) << faults;
            if (!drawn) {
                image.SavePpm(::testing::TempDir() + "preview-dpi-" + c.name + ".ppm");
            }
        }
        EXPECT_TRUE(preview.program->Running()) << preview.program->Stderr();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dpis, PreviewDpiTest,
    ::testing::Values(DpiCase{"Dpi96", "96", nullptr, 15}, DpiCase{"Dpi100", "100", nullptr, 14},
                      DpiCase{"Dpi110", "110", nullptr, 13}, DpiCase{"Dpi120", "120", nullptr, 12},
                      DpiCase{"Dpi144", "144", nullptr, 10},
                      DpiCase{"XftDpi100", "96", "Xft.dpi:\t100\n", 14},
                      DpiCase{"XftDpi110", "96", "Xft.dpi:\t110\n", 13}),
    [](const ::testing::TestParamInfo<DpiCase>& param) { return param.param.name; });

}  // namespace
