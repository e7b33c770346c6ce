// Window services on the program's own windows and on other clients'.
#include "tests/platform/layer_fixture.h"

#include <X11/Xlib.h>

#include <functional>
#include <memory>

#include "platform/app.h"
#include "platform/forms.h"
#include "platform/window_services.h"
#include "platform/x11/connection.h"
#include "platform/x11/events.h"
#include "tests/platform/test_forms.h"
#include "tests/support/probe.h"
#include "tests/support/xdotool.h"

namespace layertest {
namespace {

using namespace platform;
using namespace std::chrono_literals;

// A window of another client (the probe connection), 0 when gone.
Window ForeignWindow(Display* probe, int width, int height) {
    // Created at (5, 5) on the probe's root with no border and left unmapped; a test that needs it
    // shown maps it itself.
    Window window =
        XCreateSimpleWindow(probe, DefaultRootWindow(probe), 5, 5, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), 0, 0, 0);
    // The sync makes the window exist on the server before the layer, on its own connection, is
    // asked about it.
    XSync(probe, False);
    return window;
}

using WindowServicesTest = LayerTest;
using WindowServicesUnderOpenboxTest = LayerWithWindowManagerTest;

TEST_F(WindowServicesTest, ForeignWindowsAnswerAndVanishedOnesFailQuietly) {
    // The test ends by requiring that this count has not grown, so every call below on the
    // destroyed window must fail without an untrapped X error.
    int errors = x11::UntrappedErrorCount();
    Window foreign = ForeignWindow(Probe(), 320, 240);
    BoxForm form;
    Load(form);

    EXPECT_NE(IsWindow(foreign), 0);
    RECT rect;
    // The client rectangle has its origin at 0, 0 and the window's own size, 320 x 240 as created.
    ASSERT_NE(GetClientRect(foreign, &rect), 0);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 320);
    EXPECT_EQ(rect.bottom, 240);

    // The box moves into the foreign window at the same place and back.
    HWND box = form.Box.hWnd();
    // SetParent returns the previous parent: first the form's window, then, on the way back, the
    // foreign window.
    EXPECT_EQ(SetParent(box, foreign), form.hWnd());
    // Flushes the layer's connection so that the probe, a separate connection, sees the
    // reparenting.
    XSync(x11::display(), False);
    EXPECT_EQ(testsupport::ParentOf(Probe(), box), foreign);
    auto geometry = testsupport::GetGeometry(Probe(), box);
    ASSERT_TRUE(geometry);
    // The expected 5 + 10 is the foreign window's place on the root plus the box's offset of 10
    // inside its parent, which the move keeps.
    EXPECT_EQ(geometry->x, 5 + 10);
    EXPECT_EQ(geometry->y, 5 + 10);
    EXPECT_EQ(SetParent(box, form.hWnd()), foreign);
    XSync(x11::display(), False);
    EXPECT_EQ(testsupport::ParentOf(Probe(), box), form.hWnd());

    // Destroyed from the probe's connection and synced, so the destruction is done before the
    // layer is queried.
    XDestroyWindow(Probe(), foreign);
    XSync(Probe(), False);
    EXPECT_EQ(IsWindow(foreign), 0);
    // Non-zero values, so the checks below show that the failed call zeroes right and bottom
    // rather than leaving them.
    rect = RECT{1, 2, 3, 4};
    EXPECT_EQ(GetClientRect(foreign, &rect), 0);
    EXPECT_EQ(rect.right, 0);
    EXPECT_EQ(rect.bottom, 0);
    // Both directions fail with 0: the vanished window neither takes a child nor becomes one.
    EXPECT_EQ(SetParent(box, foreign), 0u);
    EXPECT_EQ(SetParent(foreign, form.hWnd()), 0u);
    EXPECT_EQ(SetWindowPos(foreign, HWND_TOPMOST, 0, 0, 0, 0, 0x53), 0);
    EXPECT_EQ(IsWindow(0), 0);
    EXPECT_EQ(x11::UntrappedErrorCount(), errors);
    Unload(form);
}

TEST_F(WindowServicesTest, ABoxWhoseForeignParentIsDestroyedIsGoneAndUnloadsCleanly) {
    int errors = x11::UntrappedErrorCount();
    Window host = ForeignWindow(Probe(), 200, 100);
    // Mapped before the box moves into it, so the box sits in a shown window of another client
    // when that window is destroyed.
    XMapWindow(Probe(), host);
    BoxForm form;
    Load(form);
    HWND box = form.Box.hWnd();
    // Created before the reparenting and the destruction, so it records the WM_DESTROY that
    // follows.
    MessageRecorder recorder(box);
    ASSERT_EQ(SetParent(box, host), form.hWnd());
    // Destroying a window destroys its children on the server, so the box goes with the host
    // although the program never destroyed it.
    XDestroyWindow(Probe(), host);
    XSync(Probe(), False);
    // The layer learns of the destruction only by handling events, so the loop runs until
    // WM_DESTROY has reached the box.
    ASSERT_TRUE(RunUntil([&] { return !recorder.Of(WM_DESTROY).empty(); }));
    EXPECT_EQ(IsWindow(box), 0);
    RECT rect;
    EXPECT_EQ(GetClientRect(box, &rect), 0);
    // Every call from here on the control whose window is gone, Unload included, must finish
    // without an untrapped error, checked after Unload.
    form.Box.SetVisible(false);
    form.Box.Move(1, 2, 3, 4);
    ShowCursor(0);
    ShowCursor(1);
    Unload(form);
    EXPECT_EQ(x11::UntrappedErrorCount(), errors);
}

TEST_F(WindowServicesTest, TitleSearchFindsHiddenAndOtherClientsWindows) {
    // Only loaded, never shown: the search has to find unmapped windows of the program too.
    BoxForm hidden(BoxForm::DefaultSettings());
    Load(hidden);
    EXPECT_EQ(FindWindowA(nullptr, "layer test"), hidden.hWnd());

    std::unique_ptr<testsupport::Process> mapped;
    std::unique_ptr<testsupport::Process> unmapped;
    unsigned long mappedId = StartTitledWindow(mapped, "Another Program", true);
    // A title with bytes beyond ASCII, which the search must match as well.
    unsigned long unmappedId = StartTitledWindow(unmapped, "Ekran Koruyucusu \xC3\xA7", false);
    EXPECT_EQ(FindWindowA(nullptr, "Another Program"), mappedId);
    EXPECT_EQ(FindWindowA(nullptr, "Ekran Koruyucusu \xC3\xA7"), unmappedId);
    // Exact titles only.
    EXPECT_EQ(FindWindowA(nullptr, "Another"), 0u);
    // One trailing space is enough to miss.
    EXPECT_EQ(FindWindowA(nullptr, "Another Program "), 0u);
    EXPECT_EQ(FindWindowA(nullptr, "nothing bears this"), 0u);
    Unload(hidden);
    // After Unload the form's window is gone, so its caption matches nothing.
    EXPECT_EQ(FindWindowA(nullptr, "layer test"), 0u);
}

TEST_F(WindowServicesUnderOpenboxTest, TitleSearchLooksInsideFrames) {
    std::unique_ptr<testsupport::Process> mapped;
    std::unique_ptr<testsupport::Process> unmapped;
    unsigned long mappedId = StartTitledWindow(mapped, "Framed Program", true);
    unsigned long unmappedId = StartTitledWindow(unmapped, "Hidden Program", false);
    // The mapped window now lies in a frame, not on the root.
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return testsupport::ParentOf(Probe(), mappedId) != DefaultRootWindow(Probe()); }));
    // Found although it is now below a frame rather than a child of the root, so the search has to
    // descend into the tree.
    EXPECT_EQ(FindWindowA(nullptr, "Framed Program"), mappedId);
    EXPECT_EQ(FindWindowA(nullptr, "Hidden Program"), unmappedId);

    BoxForm shown;
    // Shown rather than only loaded, so the window manager frames this window as well.
    shown.Show();
    // Resize marks the form as on the screen before it is searched for.
    ASSERT_TRUE(RunUntil([&] { return shown.Has("Resize"); }));
    EXPECT_EQ(FindWindowA(nullptr, "layer test"), shown.hWnd());
    Unload(shown);
}

TEST_F(WindowServicesUnderOpenboxTest, ActiveWindowFollowsTheFocusBetweenPrograms) {
    BoxForm form;
    form.Show();
    ASSERT_TRUE(RunUntil([&] { return GetActiveWindow() == form.hWnd(); }));
    // The box holds the focus: still the form's window.
    ASSERT_TRUE(RunUntil([&] { return testsupport::FocusWindow(Probe()) == form.Box.hWnd(); }));
    // The active window is the top-level form, not the child that holds the focus.
    EXPECT_EQ(GetActiveWindow(), form.hWnd());

    std::unique_ptr<testsupport::Process> other;
    unsigned long otherId = StartTitledWindow(other, "Other Program", true);
    // The window manager activates the other client's window; --sync makes xdotool wait until it
    // is active.
    testsupport::Xdotool(Server(), {"windowactivate", "--sync", std::to_string(otherId)});
    // Focus on another client's window leaves the program with no active window, reported as 0.
    ASSERT_TRUE(RunUntil([&] { return GetActiveWindow() == 0; }));
    // Another program's window is not one of ours: no Deactivate.
    EXPECT_FALSE(form.Has("Deactivate"));
    Unload(form);
}

TEST_F(WindowServicesTest, ActiveWindowOnABareServer) {
    // With nothing shown and no window manager, no window of the program holds the focus.
    EXPECT_EQ(GetActiveWindow(), 0u);
    BoxForm first;
    first.Show();
    ASSERT_TRUE(RunUntil([&] { return GetActiveWindow() == first.hWnd(); }));
    // A second form of the program takes the focus: the first deactivates.
    BoxForm second;
    second.Show();
    ASSERT_TRUE(RunUntil([&] { return GetActiveWindow() == second.hWnd(); }));
    ASSERT_TRUE(RunUntil([&] { return first.Has("Deactivate"); }));
    EXPECT_TRUE(second.Has("Activate"));
    Unload(second);
    Unload(first);
    // Moves the focus to PointerRoot, which is no window of the program, so the active window
    // reads 0 again.
    XSetInputFocus(Probe(), PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(Probe(), False);
    EXPECT_EQ(GetActiveWindow(), 0u);
}

// The active window follows the focus as the layer's focus events report
// it: another client's keyboard grab moves no focus; a focus on the
// pointer's window (PointerRoot) or on no window is not the program's.
TEST_F(WindowServicesTest, ActiveWindowThroughAGrabAndAFocusOnNoWindow) {
    BoxForm form;
    form.Show();
    ASSERT_TRUE(RunUntil([&] { return testsupport::FocusWindow(Probe()) == form.Box.hWnd(); }));
    ASSERT_TRUE(RunUntil([&] { return GetActiveWindow() == form.hWnd(); }));
    // Makes the change from outside, then handles every event that it sent.
    auto handled = [&](const std::function<void()>& change) {
        change();
        XSync(Probe(), False);
        // Syncing the layer's connection as well makes every focus event caused by the change
        // queued there before dispatching.
        XSync(x11::display(), False);
        // Dispatching directly rather than through RunUntil, so the check that follows sees the
        // state right after exactly these events.
        x11::DispatchPendingEvents();
    };
    handled([&] {
        // GrabSuccess confirms that the probe really holds the keyboard while the active window is
        // checked.
        EXPECT_EQ(XGrabKeyboard(Probe(), DefaultRootWindow(Probe()), False, GrabModeAsync,
                                GrabModeAsync, CurrentTime),
                  GrabSuccess);
    });
    EXPECT_EQ(GetActiveWindow(), form.hWnd()) << "during the grab";
    handled([&] { XUngrabKeyboard(Probe(), CurrentTime); });
    EXPECT_EQ(GetActiveWindow(), form.hWnd()) << "after the grab";

    // Each pass first gives the focus back to the box and waits until the form is active, so both
    // targets start from the same state.
    for (Window nowhere : {static_cast<Window>(PointerRoot), static_cast<Window>(None)}) {
        SCOPED_TRACE(nowhere == None ? "None" : "PointerRoot");
        XSetInputFocus(Probe(), form.Box.hWnd(), RevertToParent, CurrentTime);
        XSync(Probe(), False);
        ASSERT_TRUE(RunUntil([&] { return GetActiveWindow() == form.hWnd(); }));
        XSetInputFocus(Probe(), nowhere, RevertToNone, CurrentTime);
        XSync(Probe(), False);
        // On failure the message names the window that stayed active.
        EXPECT_TRUE(RunUntil([&] { return GetActiveWindow() == 0; }))
            << "the active window stayed " << GetActiveWindow();
    }
    // The focus left for no window of the program's: no Deactivate.
    EXPECT_FALSE(form.Has("Deactivate"));
    Unload(form);
}

TEST_F(WindowServicesUnderOpenboxTest, TopmostAsksTheWindowManagerToKeepTheWindowAbove) {
    BoxForm form;
    form.Show();
    // Activate shows the form is up and focused before the request is made.
    ASSERT_TRUE(RunUntil([&] { return form.Has("Activate"); }));
    // Non-zero means only that the call succeeded; what the window manager does with it shows in
    // the property polled below.
    EXPECT_NE(SetWindowPos(form.hWnd(), HWND_TOPMOST, 0, 0, 0, 0,
                           SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_SHOWWINDOW),
              0);
    // The window manager sets the state in its own time, so the probe polls the property.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        auto states = testsupport::AtomListProperty(Probe(), form.hWnd(), "_NET_WM_STATE");
        return std::find(states.begin(), states.end(), "_NET_WM_STATE_ABOVE") != states.end();
    }));
    Unload(form);
}

TEST_F(WindowServicesTest, ShowWindowFlagShowsAHiddenForm) {
    BoxForm form;
    Load(form);
    EXPECT_FALSE(form.Visible());
    // SWP_SHOWWINDOW alone must map the loaded, unshown form, while size and position stay as they
    // are.
    EXPECT_NE(SetWindowPos(form.hWnd(), HWND_TOPMOST, 0, 0, 0, 0,
                           SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_SHOWWINDOW),
              0);
    ASSERT_TRUE(RunUntil([&] { return form.Has("Resize"); }));
    // Checked on the server from another connection, not only as the layer's visible flag.
    EXPECT_TRUE(testsupport::GetGeometry(Probe(), form.hWnd())->viewable);
    Unload(form);
}

}  // namespace
}  // namespace layertest
