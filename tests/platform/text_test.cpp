// Xft text and the screen's DPI against a real Xvfb.
// Google Test first: X11's macros (None, Bool, Status) clash with its names.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <string>

#include "platform/x11/connection.h"
#include "platform/x11/text.h"
#include "tests/platform/layer_fixture.h"
#include "tests/support/xserver.h"

namespace {

using platform::x11::TextStyle;
using testsupport::XServer;

struct DpiCase {
    const char* resources;  // RESOURCE_MANAGER on the root; nullptr for none
    double measured;        // 0: from the screen's size in millimetres
    int twipsPerPixel;
};

class ScreenDpiTest : public ::testing::TestWithParam<DpiCase> {};

// The resources must be on the root before the layer connects: Xlib reads
// them once, when the display opens. The logical DPI is the one that makes
// twips per pixel a whole number, and fonts are sized at it.
TEST_P(ScreenDpiTest, ComesFromXftDpiElseFromTheScreenSize) {
    XServer server;  // -dpi 96
    if (GetParam().resources != nullptr) {
        std::string text = GetParam().resources;
        XChangeProperty(server.Probe(), DefaultRootWindow(server.Probe()), XA_RESOURCE_MANAGER,
                        XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
        XSync(server.Probe(), False);
    }
    Display* probe = server.Probe();
    const int screen = DefaultScreen(probe);
    const double measured = GetParam().measured > 0 ? GetParam().measured
                                                    : DisplayWidth(probe, screen) * 25.4 /
                                                          DisplayWidthMM(probe, screen);
    layertest::LayerEnd layerEnd;
    server.ExportDisplay();
    ASSERT_TRUE(platform::x11::Open());
    EXPECT_DOUBLE_EQ(platform::x11::MeasuredDpi(), measured);
    EXPECT_EQ(platform::x11::TwipsPerPixel(), GetParam().twipsPerPixel);
    const double logical = 1440.0 / GetParam().twipsPerPixel;
    EXPECT_DOUBLE_EQ(platform::x11::ScreenDpi(), logical);
    EXPECT_EQ(platform::x11::PointsToPixels(9.75), static_cast<int>(9.75 * logical / 72 + 0.5));
}

INSTANTIATE_TEST_SUITE_P(
    Resources, ScreenDpiTest,
    ::testing::Values(DpiCase{nullptr, 0, 15}, DpiCase{"Xft.dpi:\t144\n", 144, 10},
                      DpiCase{"Xft.antialias:\t1\nXft.dpi: 120\nXft.hinting: 1\n", 120, 12},
                      DpiCase{"*dpi: 72\n", 72, 20}, DpiCase{"Xft.dpi: 110.5\n", 110.5, 13},
                      DpiCase{"Xft.dpi: 100\n", 100, 14}, DpiCase{"Xft.dpi: none\n", 0, 15},
                      DpiCase{"Xft.dpi: -144\n", 0, 15}, DpiCase{"Xcursor.size: 24\n", 0, 15}),
    [](const ::testing::TestParamInfo<DpiCase>& tested) {
        return "case" + std::to_string(tested.index) + "_twips" +
               std::to_string(tested.param.twipsPerPixel);
    });

class TextTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_.ExportDisplay();
        ASSERT_TRUE(platform::x11::Open());
    }
    XServer server_;
    layertest::LayerEnd layerEnd_;
};

TEST_F(TextTest, MeasuresLikeTheLabelsFont) {
    TextStyle regular{"Times New Roman", 14.25};
    auto size = platform::x11::MeasureText(regular, "Quindral");
    EXPECT_GE(size.height, 19);
    EXPECT_LE(size.height, 22);
    EXPECT_GT(size.width, 40);
    EXPECT_LT(size.width, 120);

    TextStyle bold = regular;
    bold.bold = true;
    EXPECT_GT(platform::x11::MeasureText(bold, "Quindral").width, size.width);
    EXPECT_GT(platform::x11::MeasureText(regular, "Quindral Ekran").width, size.width);
    TextStyle smaller{"Times New Roman", 9.75};
    EXPECT_LT(platform::x11::MeasureText(smaller, "Quindral").height, size.height);

    // Lines stack; the widest sets the width.
    auto two = platform::x11::MeasureText(regular, "Quindral\nQuindral Ekran");
    EXPECT_EQ(two.height, 2 * size.height);
    EXPECT_EQ(two.width, platform::x11::MeasureText(regular, "Quindral Ekran").width);
    EXPECT_EQ(platform::x11::MeasureText(regular, "").width, 0);
    EXPECT_EQ(platform::x11::LineHeight(regular), size.height);
}

// Xft's own extents are 16-bit: a long line must still measure in full.
TEST_F(TextTest, LongLinesAndBadBytesMeasureInFull) {
    TextStyle style{"DejaVu Sans", 10};
    int thousand = platform::x11::MeasureText(style, std::string(1000, 'x')).width;
    ASSERT_GT(thousand, 1000);
    EXPECT_EQ(platform::x11::MeasureText(style, std::string(20000, 'x')).width, 20 * thousand);

    // Malformed UTF-8 does not cut the text short.
    int clean = platform::x11::MeasureText(style, "abcd").width;
    EXPECT_GT(platform::x11::MeasureText(style,
                                         "ab\xff\xc3"
                                         "cd")
                  .width,
              clean);
    // Turkish letters are real glyphs of the face, as wide as ordinary letters.
    EXPECT_GT(platform::x11::MeasureText(style, "\xc4\x9f\xc4\xb1\xc5\x9f").width, 10);
}

// The text lands inside the box that measuring gives, top-left at (x, y),
// in its colour.
TEST_F(TextTest, DrawsInsideItsMeasuredBoxInItsColour) {
    Display* display = platform::x11::display();
    int screen = platform::x11::screen();
    const int width = 300, height = 80, x = 20, y = 25;
    Pixmap pixmap = XCreatePixmap(display, platform::x11::root(), width, height,
                                  static_cast<unsigned>(DefaultDepth(display, screen)));
    GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XSetForeground(display, gc, WhitePixel(display, screen));
    XFillRectangle(display, pixmap, gc, 0, 0, width, height);

    TextStyle style{"Times New Roman", 14.25, true, false, 0xFF0000};
    const char* text = "Hamburgefonts \xc4\x9e\xc3\x9c";
    auto drawn = platform::x11::DrawText(pixmap, DefaultVisual(display, screen),
                                         DefaultColormap(display, screen), style, x, y, text);
    auto measured = platform::x11::MeasureText(style, text);
    EXPECT_EQ(drawn.width, measured.width);
    EXPECT_EQ(drawn.height, measured.height);

    XImage* image = XGetImage(display, pixmap, 0, 0, width, height, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    int inked = 0, outside = 0, top = height, bottom = -1;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            unsigned long pixel = XGetPixel(image, column, row);
            // Xvfb's 24-bit TrueColor: 0xRRGGBB.
            int red = static_cast<int>((pixel >> 16) & 0xFF);
            int green = static_cast<int>((pixel >> 8) & 0xFF);
            int blue = static_cast<int>(pixel & 0xFF);
            if (red > 200 && green < 60 && blue < 60) {
                ++inked;
                top = std::min(top, row);
                bottom = std::max(bottom, row);
            }
            bool dark = green < 200 || blue < 200;
            if (dark && (column < x - 1 || column > x + measured.width + 1 || row < y ||
                         row >= y + measured.height)) {
                ++outside;
            }
        }
    }
    XDestroyImage(image);
    XFreeGC(display, gc);
    XFreePixmap(display, pixmap);
    EXPECT_GT(inked, 100);
    EXPECT_EQ(outside, 0);
    // Capitals reach up near the top of the line, not above y.
    EXPECT_LT(top, y + measured.height / 3);
    EXPECT_GT(bottom, y + measured.height / 2);
}

}  // namespace
