// The application, the screen, the cursor and the end of the program.
#include "tests/platform/layer_fixture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <filesystem>
#include <string>

#include "platform/app.h"
#include "platform/window_services.h"
#include "platform/x11/connection.h"
#include "tests/platform/test_forms.h"
#include "tests/support/cursor.h"

namespace layertest {
namespace {

using namespace platform;

using AppTest = LayerTest;

// Each argument after the program name is joined to the last with one blank and kept as given, so
// "/p", "12  34" and "" make "/p 12  34 ": the inner double blank stays and the empty last
// argument leaves a trailing blank.
TEST_F(AppTest, CommandLineIsTheArgumentsJoinedWithSingleBlanks) {
    static char program[] = "quindral";
    static char mode[] = "/p";
    static char spaced[] = "12  34";
    static char empty[] = "";
    char* argv[] = {program, mode, spaced, empty, nullptr};
    ASSERT_TRUE(Initialise(4, argv));
    EXPECT_EQ(App::Command(), "/p 12  34 ");
    char* alone[] = {program, nullptr};
    // A second Initialise replaces the command; with the program name alone it is empty.
    ASSERT_TRUE(Initialise(1, alone));
    EXPECT_EQ(App::Command(), "");
}

// EXEName is the running binary's file name, and Path is its folder without a trailing slash.
// Title starts as the EXE name until SetTitle changes it.
TEST_F(AppTest, PathAndNameAreThoseOfTheRunningProgram) {
    EXPECT_EQ(App::EXEName(), "platform_tests");
    EXPECT_TRUE(std::filesystem::exists(App::Path() + "/platform_tests"));
    EXPECT_EQ(App::Title(), "platform_tests");
    App::SetTitle("Quindral");
    EXPECT_EQ(App::Title(), "Quindral");
}

TEST_F(AppTest, TheEndCanBeReplacedAndRuntimeErrorsEndWithAStatusOfOne) {
    // Under this fixture End throws Ended with its status, so the FAIL after it only runs if End
    // returned.
    try {
        End(3);
        FAIL() << "End returned";
    } catch (const Ended& ended) {
        EXPECT_EQ(ended.status, 3);
    }
    testing::internal::CaptureStderr();
    try {
        ReportRuntimeError("overflow: 4294967296");
        FAIL() << "ReportRuntimeError returned";
    } catch (const Ended& ended) {
        EXPECT_EQ(ended.status, 1);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "quindral: run-time error: overflow: 4294967296\n");
    // The replaced handler comes back.
    EndHandler mine = SetEndHandler(nullptr);
    EXPECT_TRUE(static_cast<bool>(mine));
    EXPECT_FALSE(static_cast<bool>(SetEndHandler(mine)));
}

TEST_F(AppTest, AnEndInsideAnEventLeavesTheLoopAtOnce) {
    BoxForm form;
    Timer timer(form, 10, true);
    int ticks = 0;
    timer.Tick = [&] {
        ++ticks;
        End(0);
    };
    // The Ended from the first tick passes straight out of Run, so the Unload event never fires
    // and the form is unloaded by hand afterwards.
    Load(form);
    EXPECT_THROW(platform::Run(), Ended);
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(form.Has("Unload"));
    Unload(form);
}

TEST_F(AppTest, ScreenIsMeasuredInTwipsAt96Dpi) {
    // 1440 twips per inch at 96 dpi gives 15 twips per pixel, so the 1024 x 768 screen measures
    // 15360 x 11520 twips.
    EXPECT_DOUBLE_EQ(Screen::TwipsPerPixelX(), 15);
    EXPECT_DOUBLE_EQ(Screen::TwipsPerPixelY(), 15);
    EXPECT_DOUBLE_EQ(Screen::Width(), 1024 * 15);
    EXPECT_DOUBLE_EQ(Screen::Height(), 768 * 15);
}

class ScreenAt144DpiTest : public LayerTest {
protected:
    LayerOptions Options() const override { return AtXftDpi(144); }
};

TEST_F(ScreenAt144DpiTest, ScreenIsMeasuredInTwipsFromXftDpi) {
    // At 144 dpi, 1440 / 144 gives 10 twips per pixel.
    EXPECT_DOUBLE_EQ(Screen::TwipsPerPixelX(), 10);
    EXPECT_DOUBLE_EQ(Screen::TwipsPerPixelY(), 10);
    EXPECT_DOUBLE_EQ(Screen::Width(), 10240);
    EXPECT_DOUBLE_EQ(Screen::Height(), 7680);
}

TEST_F(AppTest, CursorCountHidesTheCursorOnEveryWindowWhileBelowZero) {
    int eventBase = 0;
    int errorBase = 0;
    ASSERT_TRUE(XFixesQueryExtension(Probe(), &eventBase, &errorBase));
    BoxForm form;
    form.Show();
    ASSERT_TRUE(RunUntil([&] { return form.Has("Activate"); }));
    // The pointer over the box, a child window.
    int x = 0;
    int y = 0;
    Window child = None;
    // Turns point (20, 20) of the box into root coordinates so that SetCursorPos puts the pointer
    // over the box.
    XTranslateCoordinates(Probe(), form.Box.hWnd(), DefaultRootWindow(Probe()), 20, 20, &x, &y,
                          &child);
    SetCursorPos(x, y);
    // Syncing the layer's own connection makes the server handle the move before the probe looks
    // at the cursor.
    XSync(x11::display(), False);
    EXPECT_FALSE(testsupport::CursorIsInvisible(Probe()));

    // Each ShowCursor call moves a count and returns its new value: 0 lowers it and 1 raises it.
    // The cursor stays hidden while the count is below zero, so it goes 0, -1, -2, -1 and is still
    // hidden.
    EXPECT_EQ(ShowCursor(0), -1);
    XSync(x11::display(), False);
    EXPECT_TRUE(testsupport::CursorIsInvisible(Probe()));
    EXPECT_EQ(ShowCursor(0), -2);
    EXPECT_EQ(ShowCursor(1), -1);
    XSync(x11::display(), False);
    EXPECT_TRUE(testsupport::CursorIsInvisible(Probe()));
    // The form's own window too, and a window made while hidden.
    BoxForm later;
    later.Show();
    ASSERT_TRUE(RunUntil([&] { return later.Has("Activate"); }));
    XTranslateCoordinates(Probe(), later.hWnd(), DefaultRootWindow(Probe()), 250, 5, &x, &y,
                          &child);
    SetCursorPos(x, y);
    XSync(x11::display(), False);
    EXPECT_TRUE(testsupport::CursorIsInvisible(Probe()));

    // The count is back at 0 here, so the cursor shows again on every window.
    EXPECT_EQ(ShowCursor(1), 0);
    XSync(x11::display(), False);
    EXPECT_FALSE(testsupport::CursorIsInvisible(Probe()));
    Unload(later);
    Unload(form);
}

}  // namespace
}  // namespace layertest
