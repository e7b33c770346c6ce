// Forms, picture boxes and labels as X windows: properties, placement,
// stacking, pictures and text on the screen.
#include "tests/platform/layer_fixture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "assets/embedded.h"
#include "platform/app.h"
#include "platform/forms.h"
#include "platform/picture.h"
#include "platform/window_services.h"
#include "platform/x11/connection.h"
#include "platform/x11/glx.h"
#include "tests/platform/test_forms.h"
#include "tests/support/probe.h"

namespace layertest {
namespace {

using namespace platform;
using testsupport::Rgb;

// True when `item` is in `list` by exact string match; the tests use it on lists of atom names
// such as WM_PROTOCOLS and _NET_WM_STATE.
bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Reads a format-32 property as a vector of longs, one per item, from offset 0 for up to 100000
// units. A failed request, a property that is absent or a property of another format all give an
// empty vector, which the callers' size checks then report.
std::vector<long> CardinalProperty(Display* display, Window window, const char* name) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 100000, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
        // Xlib hands format-32 data back as an array of C long whatever the width of long, so
        // `count` items are read as `count` longs.
        auto* longs = reinterpret_cast<long*>(data);
        values.assign(longs, longs + count);
    }
    // Xlib can return data even when the format check above fails, so it is freed whichever branch
    // ran.
    if (data != nullptr) {
        XFree(data);
    }
    return values;
}

// A borderless BoxForm with windowState 2 and no taskbar entry; ExpectFullScreen drives it, and
// the window-manager test checks the _NET_WM_STATE atoms it then carries.
class FullScreenForm : public BoxForm {
public:
    static FormSettings Settings() {
        FormSettings settings = DefaultSettings();
        settings.caption = "full screen";
        settings.borderStyle = 0;
        settings.windowState = 2;
        settings.showInTaskbar = false;
        return settings;
    }
    FullScreenForm() : BoxForm(Settings()) {}
};

// A form with a fixed single border, no minimise or maximise button and startUpPosition 2. Its
// client area of 9750 x 3615 twips is 650 x 241 pixels at 15 twips a pixel, the numbers the size
// hints and geometry checks expect.
class FixedForm : public Form {
public:
    static FormSettings Settings(const Picture* icon) {
        FormSettings settings;
        settings.caption = "fixed single";
        settings.borderStyle = 1;
        settings.maxButton = false;
        settings.minButton = false;
        settings.backColor = kWhite;
        settings.startUpPosition = 2;
        settings.icon = icon;
        settings.clientWidth = 9750;
        settings.clientHeight = 3615;
        return settings;
    }
    // Picture1 is 9735 twips wide, 649 pixels, one pixel short of the client area. That leaves a
    // column of the form's white background at x 649, which the stacking test samples.
    FixedForm(const Picture* icon, const Picture* help)
        : Form(Settings(icon)),
          Picture1(*this, {.width = 9735, .height = 3615, .border = true, .picture = help}) {}
    // Counts Resize events; the tests wait for a count above 0 as the sign that the form is shown
    // and laid out, and the loaded-but-hidden test expects 0.
    void Form_Resize() override { ++resizes; }
    PictureBox Picture1;
    int resizes = 0;
};

// A pixel of a window and the colour it must show.
struct Spot {
    int x, y;
    Rgb colour;
};

// Runs the loop until the window, `width` pixels wide, shows every spot's
// colour to the probe, then checks each, so that a failure names the spots.
void ExpectSpots(Display* probe, Window window, int width, const std::vector<Spot>& spots) {
    // Kept outside the lambda so that the last capture is still there for the per-spot checks,
    // whether RunUntil stopped on a match or returned false.
    testsupport::Image image;
    RunUntil([&] {
        image = testsupport::Capture(probe, window);
        // The width check comes first, so spots are never compared against a capture of the old
        // size, for example one taken before the box grew from 100 to 200 pixels.
        return image.width == width &&
               std::all_of(spots.begin(), spots.end(), [&](const Spot& spot) {
                   return image.At(spot.x, spot.y) == spot.colour;
               });
    });
    // Stops before the spot checks when the window never reached `width`, since the coordinates
    // would then not name the intended pixels.
    ASSERT_EQ(image.width, width);
    for (const Spot& spot : spots) {
        EXPECT_EQ(image.At(spot.x, spot.y), spot.colour) << spot.x << "," << spot.y;
    }
}

using FormsTest = LayerTest;
using FormsUnderOpenboxTest = LayerWithWindowManagerTest;

TEST_F(FormsTest, ALoadedFormHasItsHiddenWindowWithTitleAndProperties) {
    Picture icon(assets::Icon());
    Picture help(assets::HelpPicture());
    FixedForm form(&icon, &help);
    Load(form);
    // Flushes the layer's requests so that the probe's own connection sees the new window and its
    // properties.
    XSync(x11::display(), False);
    Window window = form.hWnd();
    ASSERT_NE(window, 0u);
    // Load creates the window but does not map it.
    EXPECT_FALSE(testsupport::GetGeometry(Probe(), window)->viewable);
    EXPECT_EQ(testsupport::TextProperty(Probe(), window, "WM_NAME"), "fixed single");
    EXPECT_EQ(testsupport::TextProperty(Probe(), window, "_NET_WM_NAME"), "fixed single");
    EXPECT_EQ(testsupport::FindWindowByTitle(Probe(), "fixed single"), window);
    EXPECT_TRUE(Contains(testsupport::AtomListProperty(Probe(), window, "WM_PROTOCOLS"),
                         "WM_DELETE_WINDOW"));
    XClassHint hint{};
    ASSERT_NE(XGetClassHint(Probe(), window, &hint), 0);
    EXPECT_STREQ(hint.res_name, "platform_tests");
    XFree(hint.res_name);
    XFree(hint.res_class);

    std::vector<long> iconData = CardinalProperty(Probe(), window, "_NET_WM_ICON");
    // _NET_WM_ICON holds the width, the height, then width * height ARGB pixels: 2 + 48 * 48 =
    // 2306 items for the 48-pixel icon.
    ASSERT_EQ(iconData.size(), 2u + 48u * 48u);
    EXPECT_EQ(iconData[0], 48);
    EXPECT_EQ(iconData[1], 48);
    const auto& rgb = icon.Rgb();
    // The icon's first pixel with full alpha and red, green and blue from the top byte down. For
    // rgb 10, 20, 30 this gives 0xFF0A141E.
    unsigned long first = 0xFF000000ul | (static_cast<unsigned long>(rgb[0]) << 16) |
                          (static_cast<unsigned long>(rgb[1]) << 8) | rgb[2];
    // The mask keeps only the item's 32 bits, whatever fills the rest of a wider long.
    EXPECT_EQ(static_cast<unsigned long>(iconData[2]) & 0xFFFFFFFFul, first);

    // A fixed single border: not resizable, close box only.
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_NE(XGetWMNormalHints(Probe(), window, &hints, &supplied), 0);
    // Equal minimum and maximum sizes of 650 x 241, the client size in pixels, keep a window
    // manager from resizing the form.
    ASSERT_TRUE(hints.flags & PMinSize);
    ASSERT_TRUE(hints.flags & PMaxSize);
    EXPECT_EQ(hints.min_width, 650);
    EXPECT_EQ(hints.max_width, 650);
    EXPECT_EQ(hints.min_height, 241);
    EXPECT_EQ(hints.max_height, 241);
    std::vector<long> motif = CardinalProperty(Probe(), window, "_MOTIF_WM_HINTS");
    ASSERT_EQ(motif.size(), 5u);
    EXPECT_EQ(motif[1] & (8 | 16), 0);  // no minimise or maximise function
    EXPECT_NE(motif[1] & 32, 0);        // close

    // Loading without showing raises no Resize for this form.
    EXPECT_EQ(form.resizes, 0);
    Unload(form);
}

TEST_F(FormsTest, ShowRaisesResizeThenActivateOnABareServer) {
    BoxForm form;
    form.Show();
    ASSERT_TRUE(RunUntil([&] { return form.Has("Activate"); }));
    Settle();  // whatever the server still has for the layer must add no event
    std::vector<std::string> expected = {"Load", "Resize", "Activate"};
    EXPECT_EQ(form.events, expected);
    EXPECT_TRUE(form.Visible());
    EXPECT_EQ(form.ScaleWidth(), 300);
    EXPECT_EQ(form.ScaleHeight(), 200);
    // Activate gave the box the focus.
    XSync(x11::display(), False);
    EXPECT_EQ(testsupport::FocusWindow(Probe()), form.Box.hWnd());
    Unload(form);
    // Unload appends Unload and then Terminate to the three events that Show produced.
    std::vector<std::string> after = {"Load", "Resize", "Activate", "Unload", "Terminate"};
    EXPECT_EQ(form.events, after);
}

// Shared by the bare-server and openbox fixtures, so the same sequence of calls is checked with
// and without a window manager.
void ExpectFullScreen(testsupport::XServer& server, FullScreenForm& form) {
    // Sized to nothing in Load, then to the screen, as the viewer does.
    Load(form);
    form.SetHeight(0);
    form.SetWidth(0);
    // The layer reports the zero width as soon as it is set.
    EXPECT_EQ(form.Width(), 0);
    // The checks below expect the screen to be 1024 x 768.
    form.Move(0, 0, Screen::Width(), Screen::Height());
    form.Show();
    ASSERT_TRUE(RunUntil([&] { return form.Has("Activate"); }))
        << "focus " << testsupport::FocusWindow(server.Probe()) << " form " << form.hWnd()
        << " parent " << testsupport::ParentOf(server.Probe(), form.hWnd());
    // Read through the probe's connection: the form must be at the origin, cover the whole screen
    // and be viewable.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        auto geometry = testsupport::GetGeometry(server.Probe(), form.hWnd());
        return geometry && geometry->x == 0 && geometry->y == 0 && geometry->width == 1024 &&
               geometry->height == 768 && geometry->viewable;
    }));
    // The layer has seen its new size and handed the focus to the box.
    RunUntil([&] {
        return form.ScaleWidth() == 1024 && form.ScaleHeight() == 768 &&
               GetActiveWindow() == form.hWnd() &&
               testsupport::FocusWindow(server.Probe()) == form.Box.hWnd();
    });
    EXPECT_EQ(form.ScaleWidth(), 1024);
    EXPECT_EQ(form.ScaleHeight(), 768);
    EXPECT_EQ(GetActiveWindow(), form.hWnd());
    EXPECT_EQ(testsupport::FocusWindow(server.Probe()), form.Box.hWnd());
}

TEST_F(FormsTest, FullScreenOnABareServerPlacesItselfAndTakesTheFocus) {
    FullScreenForm form;
    ExpectFullScreen(Server(), form);
    Unload(form);
}

TEST_F(FormsUnderOpenboxTest, FullScreenUnderAWindowManagerAsksForIt) {
    FullScreenForm form;
    ExpectFullScreen(Server(), form);
    auto states = testsupport::AtomListProperty(Probe(), form.hWnd(), "_NET_WM_STATE");
    // The window-manager test adds these state checks to ExpectFullScreen's; a bare server has no
    // manager to read them.
    EXPECT_TRUE(Contains(states, "_NET_WM_STATE_FULLSCREEN"));
    EXPECT_TRUE(Contains(states, "_NET_WM_STATE_SKIP_TASKBAR"));
    EXPECT_TRUE(Contains(states, "_NET_WM_STATE_SKIP_PAGER"));
    Unload(form);
}

TEST_F(FormsUnderOpenboxTest, AFixedCentredFormKeepsItsSizeAndPlaceInItsFrame) {
    Picture icon(assets::Icon());
    Picture help(assets::HelpPicture());
    FixedForm form(&icon, &help);
    form.Show();
    ASSERT_TRUE(RunUntil([&] { return form.resizes > 0; }));
    // The form only counts as framed once openbox has given it a parent other than the root
    // window.
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return testsupport::ParentOf(Probe(), form.hWnd()) != DefaultRootWindow(Probe()); }));
    // openbox places the framed window.
    std::optional<testsupport::Geometry> geometry;
    RunUntil([&] {
        geometry = testsupport::GetGeometry(Probe(), form.hWnd());
        // Centred with integer division means x (1024 - 650) / 2 = 187 and y (768 - 241) / 2 =
        // 263, with one pixel of tolerance either way.
        return geometry && geometry->width == 650 && geometry->height == 241 &&
               std::abs(geometry->x - (1024 - 650) / 2) <= 1 &&
               std::abs(geometry->y - (768 - 241) / 2) <= 1;
    });
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->width, 650);
    EXPECT_EQ(geometry->height, 241);
    EXPECT_NEAR(geometry->x, (1024 - 650) / 2, 1);
    EXPECT_NEAR(geometry->y, (768 - 241) / 2, 1);
    Unload(form);
}

TEST_F(FormsTest, PictureBoxesShowTheirPictureAtItsOwnSizeStackedInStoredOrder) {
    Picture icon(assets::Icon());
    Picture help(assets::HelpPicture());
    FixedForm form(&icon, &help);
    // Stored after Picture1: lies below it. Placed in twips on the form.
    PictureBox below(form, {.left = 620 * 15,
                            .top = 200 * 15,
                            .width = 30 * 15,
                            .height = 30 * 15,
                            .border = false,
                            .backColor = kRed});
    form.Show();
    ASSERT_TRUE(RunUntil([&] { return form.resizes > 0; }));
    const auto& rgb = help.Rgb();
    // Maps a picture pixel to its RGB triple in rows of 650 pixels, 3 bytes each. For (100, 50)
    // the offset is (50 * 650 + 100) * 3 = 97800.
    auto pictureAt = [&](int x, int y) {
        std::size_t offset = (static_cast<std::size_t>(y) * 650 + static_cast<std::size_t>(x)) * 3;
        return Rgb{rgb[offset], rgb[offset + 1], rgb[offset + 2]};
    };
    const std::vector<Spot> spots = {
        // A 649 x 241 box with a border: black frame, the picture from (1, 1), clipped.
        {0, 0, {0, 0, 0}},
        {648, 120, {0, 0, 0}},
        {300, 240, {0, 0, 0}},
        {1, 1, pictureAt(0, 0)},
        {101, 51, pictureAt(100, 50)},
        {647, 239, pictureAt(646, 238)},
        {321, 201, pictureAt(320, 200)},
        // The red box is under Picture1 where they overlap, and shows beyond it.
        {630, 210, pictureAt(629, 209)},
        {649, 210, {255, 0, 0}},
        {649, 100, {255, 255, 255}},
    };
    ExpectSpots(Probe(), form.hWnd(), 650, spots);
    Unload(form);
}

TEST_F(FormsTest, APictureSmallerThanItsBoxLeavesTheBackgroundColour) {
    Picture icon(assets::Icon());
    EventForm form;
    PictureBox box(form, {.left = 0,
                          .top = 0,
                          .width = 100,
                          .height = 80,
                          .border = false,
                          .backColor = kRed,
                          .picture = &icon,
                          .scaleMode = ScaleMode::Pixels});
    form.Show();
    ASSERT_TRUE(RunUntil([&] { return form.Has("Activate"); }));
    const auto& rgb = icon.Rgb();
    // The icon is 48 x 48 pixels. Pixel (10, 20) reads the icon at offset (20 * 48 + 10) * 3 =
    // 2910, while (60, 10) and (10, 60) lie beyond it and show the red background.
    ExpectSpots(
        Probe(), box.hWnd(), 100,
        {{10,
          20,
          {rgb[(20 * 48 + 10) * 3], rgb[(20 * 48 + 10) * 3 + 1], rgb[(20 * 48 + 10) * 3 + 2]}},
         {60, 10, {255, 0, 0}},
         {10, 60, {255, 0, 0}}});
    // Growing the box grows the background, never repeating the picture.
    box.Move(0, 0, 200, 150);
    // At 200 x 150 the point (110, 120) is still red, so the picture is not tiled across the
    // larger box.
    ExpectSpots(Probe(), box.hWnd(), 200, {{60, 10, {255, 0, 0}}, {110, 120, {255, 0, 0}}});
    Unload(form);
}

TEST_F(FormsTest, LabelsAreDrawnOnTheirContainer) {
    EventForm form;
    PictureBox panel(form, {.left = 0,
                            .top = 0,
                            .width = 300,
                            .height = 60,
                            .border = false,
                            .backColor = kBlack,
                            .scaleMode = ScaleMode::Twips});
    Label white(panel, {.caption = "Ekran Koruyucu",
                        .left = 480,
                        .top = 0,
                        .foreColor = kWhite,
                        .fontSize = 14.25});
    Label red(panel, {.caption = "www",
                      .left = 240,
                      .top = 360,
                      .foreColor = kRed,
                      .fontSize = 14.25,
                      .bold = true});
    form.Show();
    ASSERT_TRUE(RunUntil([&] { return form.Has("Activate"); }));
    testsupport::Image image;
    // 1000 stands for "not found": it fails the upper bounds of 36 and 32 checked below.
    int whiteLeft = 1000;
    int redPixels = 0;
    int redTop = 1000;
    // Resets the three measures at each capture, so a retry does not keep minima from an earlier,
    // half-drawn frame.
    auto measure = [&] {
        image = testsupport::Capture(Probe(), panel.hWnd());
        whiteLeft = 1000;
        redPixels = 0;
        redTop = 1000;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                Rgb c = image.At(x, y);
                // The leftmost near-white pixel is the left edge of the white label's text; the
                // first red-enough row is the top of the red label's text.
                if (c.r > 200 && c.g > 200 && c.b > 200)
                    whiteLeft = std::min(whiteLeft, x);
                if (c.r > 180 && c.g < 60 && c.b < 60) {
                    ++redPixels;
                    redTop = std::min(redTop, y);
                }
            }
        }
    };
    // 480 twips = 32 pixels, 360 twips = 24 pixels at 96 DPI.
    RunUntil([&] {
        measure();
        // The ranges allow up to 4 pixels of glyph bearing right of 32, and up to 8 pixels of
        // space above the red text below 24.
        return whiteLeft >= 32 && whiteLeft <= 36 && redPixels > 20 && redTop >= 24 && redTop <= 32;
    });
    EXPECT_GE(whiteLeft, 32);
    EXPECT_LE(whiteLeft, 36);
    EXPECT_GT(redPixels, 20);
    EXPECT_GE(redTop, 24);
    EXPECT_LE(redTop, 32);
    // Transparent: the panel's black stays around the text.
    EXPECT_EQ(image.At(2, 2), (Rgb{0, 0, 0}));
    Unload(form);
}

TEST_F(FormsTest, DeviceContextIsTheSameAtEveryReadAndSurfacesUseTheOpenGLVisual) {
    BoxForm form;
    PictureBox surface(form, {.left = 0,
                              .top = 0,
                              .width = 64,
                              .height = 48,
                              .border = false,
                              .scaleMode = ScaleMode::Pixels,
                              .openGLSurface = true});
    EXPECT_EQ(surface.hDC(), nullptr);  // no window yet
    Load(form);
    HDC dc = surface.hDC();
    EXPECT_NE(dc, nullptr);
    // A second read returns the same device context rather than a new one.
    EXPECT_EQ(surface.hDC(), dc);
    XSync(x11::display(), False);
    XWindowAttributes attributes;
    ASSERT_NE(XGetWindowAttributes(Probe(), surface.hWnd(), &attributes), 0);
    // The surface window's visual must be the one the layer chose for OpenGL surfaces, at depth
    // 24.
    XVisualInfo* visual = x11::OpenGLSurfaceVisual();
    ASSERT_NE(visual, nullptr);
    EXPECT_EQ(XVisualIDFromVisual(attributes.visual), visual->visualid);
    EXPECT_EQ(attributes.depth, 24);
    form.Show();
    ASSERT_TRUE(RunUntil([&] { return form.Has("Activate"); }));
    // Showing the form does not replace the device context made at Load.
    EXPECT_EQ(surface.hDC(), dc);
    Unload(form);
    // Unloading destroys the window, and the device context goes with it.
    EXPECT_EQ(surface.hDC(), nullptr);
    XSync(x11::display(), False);
    EXPECT_EQ(x11::UntrappedErrorCount(), 0);
}

TEST_F(FormsTest, PlacesAreConvertedFromTwipsAndHiddenBoxesAreUnmapped) {
    FormSettings settings = BoxForm::DefaultSettings();
    settings.scaleMode = ScaleMode::Twips;
    BoxForm form(settings);
    PictureBox hidden(
        form,
        {.left = 157, .top = 300, .width = 1500, .height = 750, .border = true, .visible = false});
    Load(form);
    XSync(x11::display(), False);
    auto geometry = testsupport::GetGeometry(Probe(), hidden.hWnd());
    ASSERT_TRUE(geometry);
    XWindowAttributes attributes;
    ASSERT_NE(XGetWindowAttributes(Probe(), hidden.hWnd(), &attributes), 0);
    // 300 twips gives 20 pixels, 1500 gives 100 and 750 gives 50.
    EXPECT_EQ(attributes.x, 10);  // 157 twips rounds to 10 pixels
    EXPECT_EQ(attributes.y, 20);
    EXPECT_EQ(attributes.border_width, 1);
    // X counts the border outside the window size: 100 pixels less a one-pixel border on each side
    // leaves 98, and 50 leaves 48.
    EXPECT_EQ(attributes.width, 98);  // 100 pixels with the border
    EXPECT_EQ(attributes.height, 48);
    EXPECT_EQ(attributes.map_state, IsUnmapped);
    // The box's scale width is its inner 98 pixels in twips, 1470, while the form's 4500 twips are
    // its 300 pixels.
    EXPECT_DOUBLE_EQ(hidden.ScaleWidth(), 98 * 15);
    EXPECT_DOUBLE_EQ(form.ScaleWidth(), 4500);
    hidden.SetVisible(true);
    XSync(x11::display(), False);
    ASSERT_NE(XGetWindowAttributes(Probe(), hidden.hWnd(), &attributes), 0);
    EXPECT_NE(attributes.map_state, IsUnmapped);
    Unload(form);
}

}  // namespace
}  // namespace layertest

namespace layertest {
namespace {

// Starts the test server with GLX switched off, so the layer finds no OpenGL visual.
class FormsWithoutGlxTest : public LayerTest {
protected:
    LayerOptions Options() const override {
        LayerOptions options;
        options.serverArguments = {"-extension", "GLX"};
        return options;
    }
};

TEST_F(FormsWithoutGlxTest, AnOpenGLSurfaceFallsBackToItsParentsVisual) {
    EXPECT_EQ(x11::OpenGLSurfaceVisual(), nullptr);
    EventForm form;
    PictureBox surface(form, {.left = 0,
                              .top = 0,
                              .width = 64,
                              .height = 48,
                              .border = false,
                              .scaleMode = ScaleMode::Pixels,
                              .openGLSurface = true});
    form.Show();
    ASSERT_TRUE(RunUntil([&] { return form.Has("Activate"); }));
    XWindowAttributes attributes;
    ASSERT_NE(XGetWindowAttributes(Probe(), surface.hWnd(), &attributes), 0);
    // With no OpenGL visual, the surface is made with the screen's default visual.
    EXPECT_EQ(attributes.visual, DefaultVisual(Probe(), DefaultScreen(Probe())));
    // A device context is still handed out, so the program's set-up reaches ChoosePixelFormat
    // rather than stopping at a null context.
    EXPECT_NE(surface.hDC(), nullptr);
    Unload(form);
    XSync(x11::display(), False);
    EXPECT_EQ(x11::UntrappedErrorCount(), 0);
}

}  // namespace
}  // namespace layertest
