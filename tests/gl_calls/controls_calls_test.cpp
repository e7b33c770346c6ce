// The viewer's controls in the test's own process on real Mesa, with the real
// calls counted: which redraw each key and tour tick runs (display-list
// builds, replays and buffer swaps, through linker-wrapped OpenGL and GLX
// entry points), the material that F8 sets, what an idle tick costs
// (allocations and X requests), and what the exit sequence gives back (the
// wheel hook and the cursor).
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/types.h"
#include "platform/window_services.h"
#include "platform/x11/connection.h"
#include "tests/gl/viewer_fixture.h"
#include "tests/gl_calls/allocation_count.h"
#include "tests/support/process.h"
#include "viewer/form1.h"
#include "viewer/key_table.h"
#include "viewer/tour.h"
#include "viewer/wheel_zoom.h"

namespace {

// One call of glMaterialfv: four values for a colour, one for the shininess.
struct MaterialCall {
    GLenum face;
    GLenum parameter;
    std::vector<GLfloat> values;
    bool operator==(const MaterialCall&) const = default;
};

void PrintTo(const MaterialCall& call, std::ostream* out) {
    *out << "face 0x" << std::hex << call.face << ", parameter 0x" << call.parameter << std::dec
         << ":";
    for (GLfloat value : call.values) {
        *out << " " << value;
    }
}

// What the wrapped entry points saw since the last Reset.
struct Calls {
    int listBuilds = 0;
    int listReplays = 0;
    int swaps = 0;
    // The projection's y scale, 1 / tan(fov / 2), at each list build: which
    // projection a build drew with.
    std::vector<double> buildProjections;
    // The matrix mode at each list build.
    std::vector<GLint> buildMatrixModes;
    std::vector<MaterialCall> materials;
};

Calls gCalls;

}  // namespace

// Every build, replay and swap is counted, then goes to the real function.
extern "C" {
void __real_glNewList(GLuint list, GLenum mode);
void __real_glCallList(GLuint list);
// glXSwapBuffers(Display*, GLXDrawable), spelt without the GLX header.
void __real_glXSwapBuffers(void* display, unsigned long drawable);

void __wrap_glNewList(GLuint list, GLenum mode) {
    ++gCalls.listBuilds;
    std::array<GLdouble, 16> projection{};
    glGetDoublev(GL_PROJECTION_MATRIX, projection.data());
    gCalls.buildProjections.push_back(projection[5]);
    GLint matrixMode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    gCalls.buildMatrixModes.push_back(matrixMode);
    __real_glNewList(list, mode);
}

void __wrap_glCallList(GLuint list) {
    ++gCalls.listReplays;
    __real_glCallList(list);
}

void __wrap_glXSwapBuffers(void* display, unsigned long drawable) {
    ++gCalls.swaps;
    __real_glXSwapBuffers(display, drawable);
}

void __real_glMaterialfv(GLenum face, GLenum parameter, const GLfloat* values);

void __wrap_glMaterialfv(GLenum face, GLenum parameter, const GLfloat* values) {
    const std::size_t count = parameter == GL_SHININESS ? 1 : 4;
    gCalls.materials.push_back({face, parameter, std::vector<GLfloat>(values, values + count)});
    __real_glMaterialfv(face, parameter, values);
}
}

namespace {

using layertest::RunUntil;

// The projection's y scale for a field of view in degrees.
double YScale(int fieldOfView) {
    return 1 / std::tan(fieldOfView * 3.14159265358979323846 / 360);
}

class ControlsCallsTest : public layertest::ViewerTest {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        // The texture's temporary folder goes into a folder of this test.
        setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
    }

    // Shows the viewer and waits for the full redraw of its first resize.
    static void ShowViewer(Form1& form) {
        form.Show();
        ASSERT_TRUE(RunUntil([&] {
            return form.Picture1.ScaleWidth() == 1024 && form.Picture1.ScaleHeight() == 768;
        })) << "the viewer was not sized to the screen";
        // The first paints pass before anything is counted.
        layertest::Settle();
    }

    static void Reset() { gCalls = Calls{}; }

    testsupport::TempDir runtime_;
};

struct Redraw {
    int listBuilds;
    int listReplays;
    int swaps;
    bool operator==(const Redraw&) const = default;
};

constexpr Redraw kNothing{0, 0, 0};
constexpr Redraw kFull{2, 0, 2};
constexpr Redraw kQuick{0, 1, 1};
constexpr Redraw kLighting{1, 0, 1};  // otoc's one draw; Pohled draws nothing

Redraw Counted() {
    return {gCalls.listBuilds, gCalls.listReplays, gCalls.swaps};
}

std::string Describe(const Redraw& redraw) {
    return std::to_string(redraw.listBuilds) + " builds, " + std::to_string(redraw.listReplays) +
           " replays, " + std::to_string(redraw.swaps) + " swaps";
}

GLint MatrixMode() {
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    return mode;
}

TEST_F(ControlsCallsTest, EachKeyRunsTheRedrawOfItsRow) {
    Form1 form;
    ShowViewer(form);
    struct Row {
        std::int16_t keyCode;
        const char* name;
        Redraw redraw;
    };
    const Row rows[] = {
        {viewer::kKeyPageUp, "Page Up", kFull},
        {viewer::kKeyPageDown, "Page Down", kFull},
        {viewer::kKeyF2, "F2", kFull},
        {viewer::kKeyEnd, "End", kQuick},
        {viewer::kKeyHome, "Home", kQuick},
        {viewer::kKeyLeft, "Left", kQuick},
        {viewer::kKeyUp, "Up", kQuick},
        {viewer::kKeyRight, "Right", kQuick},
        {viewer::kKeyDown, "Down", kQuick},
        {114, "F3", kLighting},
        {115, "F4", kLighting},
        {116, "F5", kLighting},
        {117, "F6", kLighting},
        {118, "F7", kLighting},
        {119, "F8", kLighting},
        {viewer::kKeyF1, "F1", kNothing},
        {viewer::kKeyF9, "F9", kNothing},
        {viewer::kKeyEscape, "Esc with the help hidden", kNothing},
        {16, "Shift", kNothing},
        {65, "A", kNothing},
    };
    for (const Row& row : rows) {
        form.Picture2.SetVisible(false);
        form.viewState.fieldOfView = 100;
        form.sphereRenderer.Pohled();  // the projection of 100 degrees, drawing nothing
        form.viewState.tourTicks = 123;
        const double before = YScale(100);
        std::int16_t code = row.keyCode;
        Reset();
        form.key_isle(code);
        EXPECT_EQ(Counted(), row.redraw)
            << row.name << " ran " << Describe(Counted()) << ", not " << Describe(row.redraw);
        EXPECT_EQ(form.viewState.tourTicks, 0) << row.name;
        if (row.redraw == kFull) {
            // The first draw shows the old projection, the second the new one.
            ASSERT_EQ(gCalls.buildProjections.size(), 2u) << row.name;
            EXPECT_NEAR(gCalls.buildProjections[0], before, 1e-6) << row.name;
            EXPECT_NEAR(gCalls.buildProjections[1], YScale(form.viewState.fieldOfView), 1e-6)
                << row.name;
        }
        if (row.redraw == kLighting) {
            // otoc draws with the model-view current; Pohled comes after it.
            ASSERT_EQ(gCalls.buildMatrixModes.size(), 1u) << row.name;
            EXPECT_EQ(gCalls.buildMatrixModes[0], GL_MODELVIEW) << row.name;
            EXPECT_EQ(MatrixMode(), GL_PROJECTION) << row.name;
        }
    }
}

// F8 gives the front material an ambient colour that OpenGL's state does
// not keep (colour material, which F8 turns on next, overwrites it), so the
// call itself is checked: from element 2 of the array (0, 1, 2, 3), nothing
// past its end; then the shininess. The other lighting keys set no material.
TEST_F(ControlsCallsTest, F8GivesTheFrontMaterialItsAmbientAndShininess) {
    Form1 form;
    ShowViewer(form);
    const std::vector<MaterialCall> lowLight = {
        {GL_FRONT, GL_AMBIENT, {2, 3, 0, 0}},
        {GL_FRONT, GL_SHININESS, {128}},
    };
    // F7 leaves 55 and 255 in its own array; F8 starts from a fresh one.
    for (std::int16_t key : {114, 115, 116, 117, 118, 119, 119}) {
        std::int16_t code = key;
        Reset();
        form.key_isle(code);
        EXPECT_EQ(gCalls.materials, key == 119 ? lowLight : std::vector<MaterialCall>{})
            << "key " << key;
    }
}

TEST_F(ControlsCallsTest, TourTicksRunTheRedrawsOfTheirRows) {
    Form1 form;
    ShowViewer(form);
    struct Row {
        std::int16_t tick;
        Redraw redraw;
        const char* what;
    };
    const Row rows[] = {
        {249, kNothing, "the last idle tick"}, {250, kFull, "the first zoom step"},
        {275, {4, 0, 4}, "two zoom steps"},    {300, {2, 1, 3}, "a zoom step and a pan step"},
        {600, {0, 2, 2}, "two pan steps"},     {1000, kQuick, "one pan step"},
    };
    for (const Row& row : rows) {
        form.viewState.tourTicks = static_cast<std::int16_t>(row.tick - 1);
        Reset();
        form.Timer1_Timer();
        EXPECT_EQ(form.viewState.tourTicks, row.tick);
        EXPECT_EQ(Counted(), row.redraw) << "tick " << row.tick << " (" << row.what << ") ran "
                                         << Describe(Counted()) << ", not " << Describe(row.redraw);
    }
}

// A tick of the idle wait gives the focus and reads the active window, and
// nothing else: no allocation and no X request (the layer knows the focus
// from its events); so does the message loop around it.
TEST_F(ControlsCallsTest, AnIdleTickAllocatesNothingAndMakesNoRequest) {
    Form1 form;
    ShowViewer(form);
    form.Timer2.SetEnabled(false);  // the notices' timer is not the tour's
    Display* display = platform::x11::display();

    form.viewState.tourTicks = 0;
    form.Timer1_Timer();  // the watch stores the active window
    ASSERT_NE(viewer::WatchedWindow, 0u) << "the viewer should be the active window";
    allocationcount::gAllocations = 0;
    allocationcount::gCountAllocations = true;
    const unsigned long firstRequest = XNextRequest(display);
    constexpr int kTicks = 100;
    for (int i = 0; i < kTicks; ++i) {
        form.Timer1_Timer();
    }
    const unsigned long requests = XNextRequest(display) - firstRequest;
    allocationcount::gCountAllocations = false;
    EXPECT_EQ(form.viewState.tourTicks, 1 + kTicks);
    EXPECT_EQ(allocationcount::gAllocations.load(), 0)
        << "allocations in " << kTicks << " idle ticks";
    EXPECT_EQ(requests, 0u) << "X requests in " << kTicks << " ticks";

    // The same through the message loop, as the timer fires by itself.
    const std::function<bool()> twentyTicks = [&] { return form.viewState.tourTicks >= 20; };
    form.viewState.tourTicks = 0;
    Reset();
    const unsigned long loopFirstRequest = XNextRequest(display);
    allocationcount::gAllocations = 0;
    allocationcount::gCountAllocations = true;
    const bool fired = layertest::RunUntil(twentyTicks);
    allocationcount::gCountAllocations = false;
    ASSERT_TRUE(fired) << "the tour's timer did not fire";
    const int ticks = form.viewState.tourTicks;
    const unsigned long loopRequests = XNextRequest(display) - loopFirstRequest;
    ASSERT_LT(ticks, 249) << "the measurement ran into the zoom pulse";
    EXPECT_EQ(allocationcount::gAllocations.load(), 0)
        << "allocations in " << ticks << " turns of the loop";
    EXPECT_EQ(loopRequests, 0u) << "X requests in " << ticks << " ticks through the loop";
    EXPECT_EQ(Counted(), kNothing) << "idle ticks drew";
}

// The cursor's display count, left as it was.
int CursorCount() {
    const int count = platform::ShowCursor(1) - 1;
    platform::ShowCursor(0);
    return count;
}

platform::LRESULT Placeholder(platform::HWND, platform::UINT, platform::WPARAM, platform::LPARAM) {
    return 0;
}

// The procedure in a window's slot, left in place.
platform::LONG Procedure(platform::HWND window) {
    const platform::LONG current =
        platform::SetWindowLongA(window, platform::GWL_WNDPROC, platform::AddressOf(Placeholder));
    platform::SetWindowLongA(window, platform::GWL_WNDPROC, current);
    return current;
}

// One notch of the wheel turned toward the user, sent to Picture1's procedure.
void WheelToward(const Form1& form) {
    const auto towardUser = static_cast<platform::WPARAM>(-platform::WHEEL_DELTA) << 16;
    platform::SendMessageA(form.Picture1.hWnd(), platform::WM_MOUSEWHEEL, towardUser, 0);
}

// Every way into the exit sequence takes the wheel hook off Picture1 (its
// procedure is again the layer's own, as on every other box) and shows the
// cursor again (its count back to 0); then the program ends.
TEST_F(ControlsCallsTest, TheExitSequenceTakesTheHookOffAndGivesTheCursorBack) {
    Form1 form;
    ShowViewer(form);
    const platform::HWND picture1 = form.Picture1.hWnd();
    const platform::LONG ownProcedure = Procedure(form.Picture2.hWnd());
    ASSERT_NE(ownProcedure, 0);

    struct Way {
        const char* name;
        std::function<void()> run;
    };
    const Way ways[] = {
        {"F10",
         [&] {
             std::int16_t code = viewer::kKeyF10;
             form.key_isle(code);
         }},
        {"Esc with the help shown",
         [&] {
             form.Picture2.SetVisible(true);
             std::int16_t code = viewer::kKeyEscape;
             form.key_isle(code);
         }},
        {"Unload",
         [&] {
             int cancel = 0;
             form.Form_Unload(cancel);
         }},
        {"Deactivate", [&] { form.Form_Deactivate(); }},
        {"Terminate", [&] { form.Form_Terminate(); }},
    };
    for (const Way& way : ways) {
        // Hooked and hidden, as after the Load event.
        if (Procedure(picture1) != platform::AddressOf(GLinicializace::WheelWndProc)) {
            GLinicializace::HookWheel(picture1);
            platform::ShowCursor(0);
        }
        ASSERT_EQ(CursorCount(), -1) << way.name;
        form.viewState.fieldOfView = 100;
        WheelToward(form);
        ASSERT_EQ(form.viewState.fieldOfView, 104) << way.name << ": the hook should zoom";

        bool ended = false;
        try {
            way.run();
        } catch (const layertest::Ended& end) {
            ended = true;
            EXPECT_EQ(end.status, 0) << way.name;
        }
        EXPECT_TRUE(ended) << way.name << " did not end the program";
        EXPECT_EQ(Procedure(picture1), ownProcedure) << way.name << " left the hook on";
        EXPECT_EQ(CursorCount(), 0) << way.name << " did not show the cursor";
        WheelToward(form);
        EXPECT_EQ(form.viewState.fieldOfView, 104) << way.name << ": the wheel still zooms";
    }
}

}  // namespace
