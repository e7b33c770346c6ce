// The boxes that end the program when the OpenGL set-up fails, shown by the
// layer in the test's own process and answered with a real Enter; and the
// pixel format that the set-up leaves on the viewer's surface.
// Google Test first: X11's macros (None, Bool, Status) clash with its names.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/app.h"
#include "platform/opengl.h"
#include "renderer/gl_inicializace.h"
#include "tests/gl/viewer_fixture.h"
#include "tests/support/probe.h"
#include "tests/support/xdotool.h"
#include "viewer/form1.h"

namespace {

using namespace std::chrono_literals;

class SetupFailureTest : public layertest::ViewerTest {};

TEST_F(SetupFailureTest, EachBoxShowsItsTextsAndEndsWithANonZeroStatus) {
    platform::App::SetTitle("Quindral");
    const struct {
        const char* name;
        std::function<void()> show;
        const char* title;
        const char* text;
    } cases[] = {
        {"fatal error", [] { GLinicializace::FatalError("Could not retrieve pixel format!"); },
         "Fatal Error In Quindral", "Fatal Error: Could not retrieve pixel format!"},
        {"set-up notice", [] { GLinicializace::SetupErrorNotice(); }, "Quindral",
         "Hata Oluştu - +90 212 555 01 23 Telefona bildire bildirebilirsiniz?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Once a box of exactly this title is up and holds the keyboard, a
        // real Enter answers it.
        bool answered = false;
        std::thread answer([&] {
            Display* probe = Server().Probe();
            Window box = None;
            if (!testsupport::WaitUntil([&] {
                    auto found = testsupport::FindWindowByTitle(probe, c.title);
                    box = found.value_or(None);
                    auto geometry = found ? testsupport::GetGeometry(probe, box) : std::nullopt;
                    return geometry && geometry->viewable && testsupport::FocusWindow(probe) == box;
                })) {
                return;
            }
            answered = testsupport::Xdotool(Server(), {"key", "Return"});
        });
        ::testing::internal::CaptureStderr();
        int status = 0;
        try {
            c.show();
            ADD_FAILURE() << "the box returned into the set-up";
        } catch (const layertest::Ended& ended) {
            status = ended.status;
        }
        const std::string stderrText = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(status, 0);
        EXPECT_NE(stderrText.find(c.text), std::string::npos) << stderrText;
        answer.join();
        EXPECT_TRUE(answered) << "no box titled " << c.title;
    }
}

TEST(PixelFormatIndexTest, IsHeldInSixteenBits) {
    EXPECT_EQ(GLinicializace::HoldPixelFormatIndex(0), 0);
    EXPECT_EQ(GLinicializace::HoldPixelFormatIndex(32767), 32767);
    EXPECT_THROW(GLinicializace::HoldPixelFormatIndex(32768), std::overflow_error);
    EXPECT_THROW(GLinicializace::HoldPixelFormatIndex(-32769), std::overflow_error);
}

// The viewer's surface carries a format with what the set-up asked for, and
// one that needs no palette, so that SetupPalette has nothing to do.
TEST_F(SetupFailureTest, SetUpLeavesTheRequestedPixelFormatOnTheSurface) {
    Form1 form;
    form.Show();
    ASSERT_TRUE(layertest::RunUntil([&] { return form.Picture1.ScaleWidth() == 1024; }));
    platform::HDC dc = form.Picture1.hDC();
    const int index = platform::GetPixelFormat(dc);
    ASSERT_GT(index, 0);
    platform::PIXELFORMATDESCRIPTOR format{};
    ASSERT_GT(platform::DescribePixelFormat(dc, index, sizeof(format), &format), 0);
    EXPECT_EQ(format.nSize, 40);
    EXPECT_EQ(format.dwFlags & 0x21u, 0x21u) << "double-buffered, OpenGL";
    EXPECT_EQ(format.dwFlags & platform::PFD_NEED_PALETTE, 0u);
    EXPECT_EQ(format.iPixelType, platform::PFD_TYPE_RGBA);
    EXPECT_EQ(format.cColorBits, 24);
    EXPECT_EQ(format.cRedBits + format.cGreenBits + format.cBlueBits, 24);
    EXPECT_EQ(format.cAlphaBits, 0);
    EXPECT_EQ(format.cDepthBits, 24);
    EXPECT_EQ(format.cStencilBits, 0);
    EXPECT_EQ(format.cAccumBits, 0);
    EXPECT_EQ(format.cAuxBuffers, 0);
    GLinicializace::SetupPalette(dc);
    EXPECT_EQ(platform::GetPixelFormat(dc), index) << "the format is set once";

    // No such format: nothing is described.
    EXPECT_EQ(platform::DescribePixelFormat(dc, 0, sizeof(format), &format), 0);
    EXPECT_EQ(platform::DescribePixelFormat(dc, 1 << 20, sizeof(format), &format), 0);
}

}  // namespace
