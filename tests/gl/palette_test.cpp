// The palette that the OpenGL set-up gives a pixel format that needs one, on
// a server whose screen is 8-bit PseudoColor. Such a server has no GLX, so
// the test gives the format's description itself.
// Google Test first: X11's macros (None, Bool, Status) clash with its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

#include "platform/forms.h"
#include "platform/opengl.h"
#include "platform/palette.h"
#include "platform/x11/connection.h"
#include "renderer/gl_inicializace.h"
#include "tests/platform/layer_fixture.h"
#include "tests/platform/test_forms.h"

namespace {

class PaletteTest : public layertest::LayerTest {
protected:
    layertest::LayerOptions Options() const override {
        layertest::LayerOptions options;
        options.serverArguments = {"-screen", "0", "1024x768x8"};
        return options;
    }

    // The colormap of a window, as another client sees it once the layer's
    // requests have reached the server.
    Colormap ColormapOf(platform::HWND window) {
        XSync(platform::x11::display(), False);
        XWindowAttributes attributes{};
        EXPECT_NE(XGetWindowAttributes(Probe(), window, &attributes), 0);
        return attributes.colormap;
    }
};

TEST_F(PaletteTest, AFormatThatNeedsAPaletteGetsAGreyRampOnItsWindow) {
    const struct {
        const char* name;
        std::uint32_t flags;
        std::uint8_t colorBits;
        int entries;  // of the grey ramp; 0 for no palette
    } cases[] = {
        {"8 colour bits", platform::PFD_NEED_PALETTE | platform::PFD_SUPPORT_OPENGL, 8, 256},
        {"4 colour bits", platform::PFD_NEED_PALETTE, 4, 16},
        {"1 colour bit", platform::PFD_NEED_PALETTE, 1, 2},
        {"24 colour bits: room for 256", platform::PFD_NEED_PALETTE, 24, 256},
        {"no palette needed", platform::PFD_SUPPORT_OPENGL | platform::PFD_DOUBLEBUFFER, 8, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        layertest::BoxForm form;
        platform::Load(form);
        const platform::HWND box = form.Box.hWnd();
        ASSERT_NE(box, 0u);
        XSync(platform::x11::display(), False);
        XWindowAttributes attributes{};
        ASSERT_NE(XGetWindowAttributes(Probe(), box, &attributes), 0);
        ASSERT_EQ(attributes.visual->c_class, PseudoColor);
        const Colormap before = attributes.colormap;

        platform::PIXELFORMATDESCRIPTOR format{};
        format.nSize = sizeof format;
        format.nVersion = 1;
        format.dwFlags = c.flags;
        format.iPixelType = platform::PFD_TYPE_RGBA;
        format.cColorBits = c.colorBits;
        GLinicializace::SetupPaletteForFormat(form.Box.hDC(), format);

        const Colormap after = ColormapOf(box);
        if (c.entries == 0) {
            EXPECT_EQ(after, before);
        } else {
            ASSERT_NE(after, before) << "the window keeps its colormap";
            std::vector<XColor> colours(static_cast<std::size_t>(c.entries));
            for (int i = 0; i < c.entries; ++i) {
                colours[static_cast<std::size_t>(i)].pixel = static_cast<unsigned long>(i);
            }
            XQueryColors(Probe(), after, colours.data(), c.entries);
            for (int i = 0; i < c.entries; ++i) {
                const XColor& colour = colours[static_cast<std::size_t>(i)];
                const unsigned short grey = static_cast<unsigned short>(i * 0x101);
                EXPECT_EQ(colour.red, grey) << "entry " << i;
                EXPECT_EQ(colour.green, grey) << "entry " << i;
                EXPECT_EQ(colour.blue, grey) << "entry " << i;
            }
        }
        platform::Unload(form);
    }
}

// The layer's palette calls on their own: a palette is selected and realised
// per device context, and bad input is refused.
TEST_F(PaletteTest, PaletteCallsRefuseWhatTheyCannotUse) {
    layertest::BoxForm form;
    platform::Load(form);
    platform::HDC dc = form.Box.hDC();
    EXPECT_EQ(platform::RealizePalette(dc), platform::GDI_ERROR) << "nothing selected";

    platform::LOGPALETTE logical;
    logical.palVersion = platform::kPaletteVersion;
    logical.palNumEntries = 0;
    EXPECT_EQ(platform::CreatePalette(&logical), nullptr);
    logical.palNumEntries = 3;
    logical.palVersion = 0x200;
    EXPECT_EQ(platform::CreatePalette(&logical), nullptr);
    logical.palVersion = platform::kPaletteVersion;
    logical.palPalEntry[0] = {255, 0, 0, 0};
    logical.palPalEntry[1] = {0, 255, 0, 0};
    logical.palPalEntry[2] = {0, 0, 255, 0};
    platform::HPALETTE colours = platform::CreatePalette(&logical);
    ASSERT_NE(colours, nullptr);
    logical.palNumEntries = 1;
    platform::HPALETTE single = platform::CreatePalette(&logical);
    ASSERT_NE(single, nullptr);

    EXPECT_EQ(platform::SelectPalette(dc, colours, 0), nullptr);
    EXPECT_EQ(platform::SelectPalette(dc, single, 0), colours);
    EXPECT_EQ(platform::SelectPalette(dc, colours, 0), single);
    EXPECT_EQ(platform::RealizePalette(dc), 3u);
    XColor colour{};
    colour.pixel = 1;
    XQueryColors(Probe(), ColormapOf(form.Box.hWnd()), &colour, 1);
    EXPECT_EQ(colour.red, 0);
    EXPECT_EQ(colour.green, 0xFFFF);
    EXPECT_EQ(colour.blue, 0);
    platform::Unload(form);
}

}  // namespace
