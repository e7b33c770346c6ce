// Twips and pixels at a DPI where 1440 / DPI is not whole (Xvfb -dpi 100,
// 14.4): the layer's factor is the whole number 14, and forms, controls and
// the screen all convert with it.
#include "tests/platform/layer_fixture.h"

#include <X11/Xlib.h>

#include "platform/app.h"
#include "platform/x11/connection.h"
#include "tests/platform/test_forms.h"
#include "tests/support/probe.h"

namespace layertest {
namespace {

using namespace platform;

class TwipsAt100DpiTest : public LayerTest {
protected:
    LayerOptions Options() const override {
        return {.windowManager = false, .serverArguments = {"-dpi", "100"}, .beforeInitialise = {}};
    }
};

TEST_F(TwipsAt100DpiTest, FormsControlsAndTheScreenConvertWithTheWholeNumberFactor) {
    EXPECT_DOUBLE_EQ(Screen::TwipsPerPixelX(), 14);
    EXPECT_DOUBLE_EQ(Screen::TwipsPerPixelY(), 14);
    EXPECT_DOUBLE_EQ(Screen::Width(), 1024 * 14);
    EXPECT_DOUBLE_EQ(Screen::Height(), 768 * 14);

    // A form and a box measured in twips: 300 x 200 pixels are 4200 x 2800.
    FormSettings settings = EventForm::DefaultSettings();
    settings.scaleMode = ScaleMode::Twips;
    settings.clientWidth = 300 * 14;
    settings.clientHeight = 200 * 14;
    EventForm form(settings);
    PictureBox box(form, {.left = 0, .top = 0, .width = 2400, .height = 1800, .border = false});
    Load(form);
    EXPECT_DOUBLE_EQ(form.ScaleWidth(), 4200);
    EXPECT_DOUBLE_EQ(form.ScaleHeight(), 2800);
    box.Move(14 * 7, 14 * 3, 300 * 14, 200 * 14);
    XSync(x11::display(), False);
    auto geometry = testsupport::GetGeometry(Probe(), box.hWnd());
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->x, 7);
    EXPECT_EQ(geometry->y, 3);
    EXPECT_EQ(geometry->width, 300);
    EXPECT_EQ(geometry->height, 200);
    EXPECT_DOUBLE_EQ(box.Width(), 4200);
    EXPECT_DOUBLE_EQ(box.ScaleHeight(), 2800);

    form.Move(0, 0, 100 * 14, 50 * 14);
    XSync(x11::display(), False);
    geometry = testsupport::GetGeometry(Probe(), form.hWnd());
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->width, 100);
    EXPECT_EQ(geometry->height, 50);
    EXPECT_DOUBLE_EQ(form.Width(), 1400);
    Unload(form);
}

}  // namespace
}  // namespace layertest
