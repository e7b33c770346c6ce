// The layer's end: Terminate lets go of everything, and the layer starts
// again in the same process on another server with nothing of the first one
// left behind (fonts, pixel formats, the cursor's count, loaded forms).
// Google Test first: X11's macros (None, Bool, Status) clash with its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/forms.h"
#include "platform/opengl.h"
#include "platform/window_services.h"
#include "platform/x11/connection.h"
#include "tests/platform/layer_fixture.h"
#include "tests/platform/test_forms.h"
#include "tests/support/probe.h"
#include "tests/support/xserver.h"

namespace {

using namespace platform;

// A form with a ticking timer and a label on a black panel: kept from one
// server to the next, as a form of static storage is.
class LabelledForm : public layertest::EventForm {
public:
    LabelledForm()
        : Panel(*this, {.width = 300,
                        .height = 60,
                        .border = false,
                        .backColor = kBlack,
                        .scaleMode = ScaleMode::Pixels}),
          Caption(Panel, {.caption = "Quindral", .foreColor = kWhite, .fontSize = 14.25}),
          Ticker(*this, 20, true) {
        Ticker.Tick = [this] { ++ticks; };
    }

    PictureBox Panel;
    Label Caption;
    Timer Ticker;
    int ticks = 0;
};

bool HasWhite(const testsupport::Image& image) {
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const testsupport::Rgb c = image.At(x, y);
            if (c.r > 200 && c.g > 200 && c.b > 200) {
                return true;
            }
        }
    }
    return false;
}

TEST(LayerLifetimeTest, TerminateLetsGoOfAllAndTheLayerStartsAgainOnAnotherServer) {
    LabelledForm form;
    // The middle server lacks GLX, so the extensions' request numbers differ
    // from those of the servers around it.
    const std::vector<std::vector<std::string>> serverArguments = {{}, {"-extension", "GLX"}, {}};
    for (std::size_t round = 0; round < serverArguments.size(); ++round) {
        SCOPED_TRACE("server " + std::to_string(round + 1));
        testsupport::XServer server(1024, 768, serverArguments[round]);
        server.ExportDisplay();
        std::string mode = "/s" + std::to_string(round);
        char name[] = "quindral_test";
        char* argv[] = {name, mode.data(), nullptr};
        ASSERT_TRUE(Initialise(2, argv));
        EXPECT_EQ(App::Command(), mode);
        EXPECT_EQ(ShowCursor(0), -1) << "the cursor's display count starts again at 0";
        const bool hasGlx = serverArguments[round].empty();
        PIXELFORMATDESCRIPTOR request{};
        request.nSize = sizeof request;
        request.nVersion = 1;
        request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
        request.cColorBits = 24;
        request.cDepthBits = 24;

        form.events.clear();
        form.ticks = 0;
        form.Show();
        ASSERT_TRUE(layertest::RunUntil([&] { return form.ticks >= 2; }))
            << "the form's timer does not tick";
        EXPECT_EQ(ChoosePixelFormat(form.Panel.hDC(), &request) > 0, hasGlx)
            << "the pixel formats are those of this server";
        // The label's text comes out white on the panel: the fonts are this
        // connection's own.
        ASSERT_TRUE(layertest::RunUntil([&] {
            return HasWhite(testsupport::Capture(server.Probe(), form.Panel.hWnd()));
        })) << "the label is not drawn";
        XSync(x11::display(), False);
        EXPECT_EQ(x11::UntrappedErrorCount(), 0);
        const Window window = static_cast<Window>(form.hWnd());

        // The form is still loaded: it loses its windows without events.
        Terminate();
        EXPECT_FALSE(x11::IsOpen());
        EXPECT_FALSE(form.Loaded());
        EXPECT_EQ(form.hWnd(), 0u);
        EXPECT_EQ(form.Panel.hWnd(), 0u);
        EXPECT_FALSE(form.Has("Unload"));
        EXPECT_FALSE(form.Has("Terminate"));
        EXPECT_FALSE(testsupport::GetGeometry(server.Probe(), window).has_value())
            << "the form's window is still on the server";
    }
    Terminate();  // a second end does nothing
}

}  // namespace
