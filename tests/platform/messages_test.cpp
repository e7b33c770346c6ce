// Window procedures and the messages that X input becomes.
#include "tests/platform/layer_fixture.h"

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/forms.h"
#include "platform/window_services.h"
#include "platform/x11/connection.h"
#include "tests/platform/test_forms.h"
#include "tests/support/probe.h"
#include "tests/support/xdotool.h"

namespace layertest {
namespace {

using namespace platform;

LONG gKeptByInner = 0;
LONG gKeptByOuter = 0;

// Returns 5 plus wParam plus whatever the procedure it replaced answers, so a WM_PAINT with wParam
// 7 that reaches the layer's own procedure (answering 0) gives 5 + 7 + 0 = 12.
LRESULT Inner(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return 5 + static_cast<LRESULT>(wParam) +
           CallWindowProcA(gKeptByInner, hwnd, msg, wParam, lParam);
}

// Adds 1000 to whatever the procedure below it answers, so with Inner below and wParam 7 the send
// gives 1000 + 12 = 1012.
LRESULT Outer(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return 1000 + CallWindowProcA(gKeptByOuter, hwnd, msg, wParam, lParam);
}

using MessagesTest = LayerTest;

TEST_F(MessagesTest, ProceduresSwapAtOnceChainAndPassResultsBack) {
    BoxForm form;
    int paints = 0;
    form.Box.Paint = [&] { ++paints; };
    Load(form);
    HWND box = form.Box.hWnd();
    ASSERT_NE(box, 0u);

    // AddressOf must give the same value for the same function each time and different values for
    // different functions, or the comparisons of kept procedures below would mean nothing.
    EXPECT_EQ(AddressOf(Inner), AddressOf(Inner));
    EXPECT_NE(AddressOf(Inner), AddressOf(Outer));
    // SetWindowLongA answers the procedure it replaced; here that is the layer's own, which must
    // be non-zero so that Inner can forward to it.
    gKeptByInner = SetWindowLongA(box, GWL_WNDPROC, AddressOf(Inner));
    EXPECT_NE(gKeptByInner, 0);
    gKeptByOuter = SetWindowLongA(box, GWL_WNDPROC, AddressOf(Outer));
    // Installing Outer hands back Inner, so Outer forwards to Inner and Inner forwards to the
    // layer's own procedure.
    EXPECT_EQ(gKeptByOuter, AddressOf(Inner));

    // Outer, then Inner, then the layer's own procedure (which paints).
    EXPECT_EQ(SendMessageA(box, WM_PAINT, 7, 0), 1012);
    // Only the layer's own procedure at the bottom of the chain ran Paint, once.
    EXPECT_EQ(paints, 1);
    // Calling the kept procedure (Inner) directly with message 0x0400 and wParam 1 gives 5 + 1 + 0
    // = 6; it does not paint, as the count of 3 at the end shows.
    EXPECT_EQ(CallWindowProcA(gKeptByOuter, box, 0x0400, 1, 0), 6);

    // Putting the kept procedures back unwinds the chain.
    EXPECT_EQ(SetWindowLongA(box, GWL_WNDPROC, gKeptByOuter), AddressOf(Outer));
    // With Inner back on top the send gives 5 + 7 + 0 = 12, and paints becomes 2.
    EXPECT_EQ(SendMessageA(box, WM_PAINT, 7, 0), 12);
    EXPECT_EQ(SetWindowLongA(box, GWL_WNDPROC, gKeptByInner), AddressOf(Inner));
    // With the layer's own procedure back there is no added value; paints becomes 3.
    EXPECT_EQ(SendMessageA(box, WM_PAINT, 7, 0), 0);
    EXPECT_EQ(paints, 3);

    // Only the program's own windows have a slot; no procedure answers 0.
    EXPECT_EQ(SetWindowLongA(static_cast<HWND>(DefaultRootWindow(Probe())), GWL_WNDPROC,
                             AddressOf(Inner)),
              0);
    // The index -16 on the program's own window answers 0 as well.
    EXPECT_EQ(SetWindowLongA(box, -16, AddressOf(Inner)), 0);
    // A zero procedure answers 0 rather than forwarding the message anywhere.
    EXPECT_EQ(CallWindowProcA(0, box, WM_PAINT, 0, 0), 0);
    Unload(form);
}

TEST_F(MessagesTest, CloseRequestToAChildArrivesAsWmCloseAndLeavesTheFormLoaded) {
    BoxForm form;
    Load(form);
    // Records the messages that reach the box, so that WM_CLOSE can be looked for by type.
    MessageRecorder recorder(form.Box.hWnd());
    // The window must exist on the server before another client can name it.
    XSync(platform::x11::display(), False);
    // Another client asks, as a host does with the preview panel's id.
    testsupport::SendCloseRequest(Probe(), form.Box.hWnd());
    XFlush(Probe());
    // Runs the layer's loop until the close request has become a WM_CLOSE at the box.
    ASSERT_TRUE(RunUntil([&] { return !recorder.Of(WM_CLOSE).empty(); }));
    EXPECT_EQ(recorder.Of(WM_CLOSE).front().hwnd, form.Box.hWnd());
    // Gives any unload that the close might start 100 ms to happen before checking that the form
    // stayed loaded.
    RunFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(form.Loaded());
    EXPECT_TRUE(IsWindow(form.Box.hWnd()));
    Unload(form);
}

TEST_F(MessagesTest, CloseRequestToAFormUnloadsIt) {
    BoxForm form;
    form.Show();
    HWND window = form.hWnd();
    XSync(platform::x11::display(), False);
    testsupport::SendCloseRequest(Probe(), window);
    XFlush(Probe());
    ASSERT_TRUE(RunUntil([&] { return !form.Loaded(); }));
    // Checked first so that indexing size() - 2 cannot go below zero.
    ASSERT_GE(form.events.size(), 2u);
    // Unload and then Terminate must be the last two events, in that order.
    EXPECT_EQ(form.events[form.events.size() - 2], "Unload");
    EXPECT_EQ(form.events.back(), "Terminate");
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(MessagesTest, UnloadCanBeCancelled) {
    BoxForm form;
    // While this is set, the form's unload handler refuses, so Unload leaves the form loaded and
    // never raises Terminate.
    form.cancelUnload = true;
    Load(form);
    Unload(form);
    EXPECT_TRUE(form.Loaded());
    EXPECT_FALSE(form.Has("Terminate"));
    form.cancelUnload = false;
    // Once the flag is cleared, the same call unloads the form.
    Unload(form);
    EXPECT_FALSE(form.Loaded());
}

TEST_F(MessagesTest, KeysArriveAsVirtualKeyCodesAtTheFocusedBox) {
    struct Case {
        const char* key;
        int code;
    };
    // Key names for xdotool, each with the virtual key code it must arrive as; letters arrive as
    // their upper-case code, so "a" gives 'A' (65).
    const std::vector<Case> cases = {
        {"Escape", 27},   {"Prior", 33},     {"Next", 34},   {"End", 35},   {"Home", 36},
        {"Left", 37},     {"Up", 38},        {"Right", 39},  {"Down", 40},  {"F1", 112},
        {"F2", 113},      {"F3", 114},       {"F8", 119},    {"F9", 120},   {"F10", 121},
        {"Shift_L", 16},  {"Control_L", 17}, {"Alt_L", 18},  {"a", 'A'},    {"z", 'Z'},
        {"0", '0'},       {"9", '9'},        {"Return", 13}, {"space", 32}, {"Tab", 9},
        {"BackSpace", 8}, {"Delete", 46},    {"Insert", 45},
    };
    std::vector<std::string> keys;
    for (const auto& c : cases) {
        keys.push_back(c.key);
    }
    // One code comes back for each name, in the same order, which the size check and the index
    // loop rely on.
    std::vector<int> codes = KeyDownCodesOf(Server(), keys);
    ASSERT_EQ(codes.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Streams the key name so a failing case says which key it was.
        EXPECT_EQ(codes[i], cases[i].code) << cases[i].key;
    }
}

TEST_F(MessagesTest, KeyDownReportsTheModifierKeys) {
    BoxForm form;
    std::vector<std::pair<int, int>> keys;
    // shift is a mask of modifier keys; the cases below expect 1 for Shift and 2 for Control.
    form.Box.KeyDown = [&](std::int16_t& keyCode, std::int16_t shift) {
        keys.emplace_back(keyCode, shift);
    };
    form.Show();
    ASSERT_TRUE(RunUntil([&] { return form.Has("Activate"); }));
    ASSERT_TRUE(RunUntil([&] { return testsupport::FocusWindow(Probe()) == form.Box.hWnd(); }))
        << "the box never held the keyboard";
    // Each chord first presses its modifier, which is a KeyDown of its own, so four KeyDowns
    // arrive: Shift, Left, Control, Up.
    testsupport::Xdotool(Server(), {"key", "shift+Left", "ctrl+Up"});
    ASSERT_TRUE(RunUntil([&] { return keys.size() >= 4; }));
    // Left (37) comes second, with Shift (1) held.
    EXPECT_EQ(keys[1], std::make_pair(37, 1));
    // Up (38) comes fourth, with Control (2) held.
    EXPECT_EQ(keys[3], std::make_pair(38, 2));
    Unload(form);
}

TEST_F(MessagesTest, WheelTurnsBecomeWmMouseWheelAtTheFocusedBox) {
    struct Case {
        std::vector<std::string> xdotool;
        int delta;
        WPARAM keyState;
    };
    // Button 4 must give a delta of +120 and button 5 a delta of -120; a held modifier shows in
    // the key-state word.
    const std::vector<Case> cases = {
        {{"click", "4"}, +120, 0},
        {{"click", "5"}, -120, 0},
        {{"keydown", "shift", "click", "5", "keyup", "shift"}, -120, MK_SHIFT},
        {{"keydown", "ctrl", "click", "4", "keyup", "ctrl"}, +120, MK_CONTROL},
    };
    BoxForm form;
    form.Show();
    ASSERT_TRUE(RunUntil([&] { return form.Has("Activate"); }));
    MessageRecorder recorder(form.Box.hWnd());
    // The pointer over the form, outside the box: the wheel still goes to the focus.
    int x = 0;
    int y = 0;
    Window child = None;
    // Turns the form's point (250, 180), which lies outside the box, into screen coordinates for
    // the pointer.
    XTranslateCoordinates(Probe(), form.hWnd(), DefaultRootWindow(Probe()), 250, 180, &x, &y,
                          &child);
    SetCursorPos(x, y);
    // Waits until the server reports the pointer at the target and the box holds the keyboard,
    // since either one unmet would send the wheel elsewhere.
    ASSERT_TRUE(RunUntil([&] {
        Window root = None, under = None;
        int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
        unsigned buttons = 0;
        XQueryPointer(Probe(), DefaultRootWindow(Probe()), &root, &under, &rootX, &rootY, &windowX,
                      &windowY, &buttons);
        return rootX == x && rootY == y && testsupport::FocusWindow(Probe()) == form.Box.hWnd();
    })) << "the pointer did not go over the form, or the box never held the keyboard";
    for (const auto& c : cases) {
        // Counting the messages before each case lets the check see only the new WM_MOUSEWHEEL.
        std::size_t before = recorder.Of(WM_MOUSEWHEEL).size();
        testsupport::Xdotool(Server(), c.xdotool);
        ASSERT_TRUE(RunUntil([&] { return recorder.Of(WM_MOUSEWHEEL).size() > before; }))
            << c.xdotool[0] << " " << c.xdotool[1];
        Message m = recorder.Of(WM_MOUSEWHEEL).back();
        // The delta is the high word of wParam, cast to a signed 16-bit value so that -120 reads
        // as negative.
        EXPECT_EQ(static_cast<std::int16_t>(m.wParam >> 16), c.delta);
        EXPECT_EQ(m.wParam & 0xFFFF, c.keyState);
        EXPECT_EQ(m.hwnd, form.Box.hWnd());
    }
    Unload(form);
}

TEST_F(MessagesTest, MouseMovesReportPositionsInTheBoxScale) {
    struct Case {
        ScaleMode mode;
        float scale;
    };
    // Twips cases expect 15 units per pixel, so pixel (7, 9) must be reported as (105, 135).
    for (const Case& c : {Case{ScaleMode::Pixels, 1.0f}, Case{ScaleMode::Twips, 15.0f}}) {
        BoxForm form;
        // Placed in its container's pixels; reports in its own scale.
        PictureBox inner(form.Box, {.left = 20,
                                    .top = 30,
                                    .width = 100,
                                    .height = 80,
                                    .border = false,
                                    .scaleMode = c.mode});
        std::vector<std::pair<float, float>> moves;
        inner.MouseMove = [&](std::int16_t, std::int16_t, float x, float y) {
            moves.emplace_back(x, y);
        };
        form.Show();
        ASSERT_TRUE(RunUntil([&] { return form.Has("Activate"); }));
        int x = 0;
        int y = 0;
        Window child = None;
        // Point (7, 9) inside the inner box, turned into screen coordinates.
        XTranslateCoordinates(Probe(), inner.hWnd(), DefaultRootWindow(Probe()), 7, 9, &x, &y,
                              &child);
        SetCursorPos(x, y);
        ASSERT_TRUE(RunUntil([&] { return !moves.empty(); }));
        EXPECT_FLOAT_EQ(moves.back().first, 7 * c.scale);
        EXPECT_FLOAT_EQ(moves.back().second, 9 * c.scale);
        POINT point;
        // GetCursorPos must give back the position that SetCursorPos set.
        ASSERT_TRUE(GetCursorPos(&point));
        EXPECT_EQ(point.x, x);
        EXPECT_EQ(point.y, y);
        Unload(form);
    }
}

TEST_F(MessagesTest, QueuedMouseMovesBecomeOneWithTheLatestPositionAndKeysKeepTheirPlace) {
    // The box at (10, 10) of the form, and a box inside it at (100, 20).
    BoxForm form;
    PictureBox inner(form.Box, {.left = 100,
                                .top = 20,
                                .width = 60,
                                .height = 60,
                                .border = false,
                                .scaleMode = ScaleMode::Pixels});
    std::vector<std::string> seen;
    // name is captured by value so each box keeps its own label, while seen is shared by
    // reference.
    auto recordMoves = [&](PictureBox& box, const std::string& name) {
        box.MouseMove = [&seen, name](std::int16_t, std::int16_t, float x, float y) {
            seen.push_back(name + " " + std::to_string(static_cast<int>(x)) + "," +
                           std::to_string(static_cast<int>(y)));
        };
    };
    recordMoves(form.Box, "box");
    recordMoves(inner, "inner");
    form.Box.KeyDown = [&](std::int16_t& keyCode, std::int16_t) {
        seen.push_back("key " + std::to_string(keyCode));
    };
    form.Show();
    ASSERT_TRUE(RunUntil([&] { return form.Has("Activate"); }));
    // The outer box's top-left corner on the screen.
    int left = 0;
    int top = 0;
    Window child = None;
    XTranslateCoordinates(Probe(), form.Box.hWnd(), DefaultRootWindow(Probe()), 0, 0, &left, &top,
                          &child);
    // A key after the first move marks the point from which to record.
    SetCursorPos(left + 5, top + 5);
    testsupport::Xdotool(Server(), {"key", "c"});
    // Key "c" arrives as 67; once it is seen, every move from before it has been handled, so
    // clearing seen leaves only what follows.
    ASSERT_TRUE(RunUntil([&] { return !seen.empty() && seen.back() == "key 67"; }))
        << "the key after the first move never came";
    seen.clear();

    // Forty moves to and fro between the two boxes, a key, forty moves more:
    // all queued before the loop looks.
    std::vector<std::string> arguments;
    // Positions are relative to the outer box's top-left on the screen.
    auto moveTo = [&](int x, int y) {
        arguments.insert(arguments.end(),
                         {"mousemove", std::to_string(left + x), std::to_string(top + y)});
    };
    // Even steps stay in the outer box and odd steps go into the inner one; the last step, i = 39,
    // lands at (149, 69), which is (49, 49) of the inner box at (100, 20).
    for (int i = 0; i < 40; ++i) {
        i % 2 == 0 ? moveTo(10 + i, 100 + i) : moveTo(110 + i, 30 + i);
    }
    arguments.insert(arguments.end(), {"key", "a"});
    // The last step of this burst, i = 39, lands at (59, 149) of the outer box.
    for (int i = 0; i < 40; ++i) {
        i % 2 == 0 ? moveTo(120 + i, 30 + i) : moveTo(20 + i, 110 + i);
    }
    // A last key marks the end of what was queued.
    arguments.insert(arguments.end(), {"key", "b"});
    testsupport::Xdotool(Server(), arguments);
    // A round trip on the layer's own connection before its loop is run.
    XSync(x11::display(), False);
    ASSERT_TRUE(RunUntil([&] { return !seen.empty() && seen.back() == "key 66"; }))
        << "the closing key never came";
    // Drops the closing "key 66" so that only the bursts and key "a" (65) are compared.
    seen.pop_back();
    // The last move of each burst, in the box it ended in: (149, 69) of the
    // outer box is (49, 49) of the inner one.
    EXPECT_EQ(seen, (std::vector<std::string>{"inner 49,49", "key 65", "box 59,149"}));
    Unload(form);
}

TEST_F(MessagesTest, ABurstOfExposuresGivesOnePaint) {
    // A child covers the middle of the box: exposing the box gives several
    // rectangles at once.
    BoxForm form;
    PictureBox cover(form.Box, {.left = 60,
                                .top = 60,
                                .width = 80,
                                .height = 50,
                                .border = false,
                                .scaleMode = ScaleMode::Pixels});
    int paints = 0;
    form.Box.Paint = [&] { ++paints; };
    form.Show();
    // After the first paint, 200 ms more lets any extra paint from the same exposure show in the
    // count.
    ASSERT_TRUE(RunUntil([&] { return paints > 0; }));
    RunFor(std::chrono::milliseconds(200));
    EXPECT_EQ(paints, 1);
    paints = 0;
    // Hiding the form and showing it again exposes the box in pieces.
    XUnmapWindow(Probe(), form.hWnd());
    XMapWindow(Probe(), form.hWnd());
    XFlush(Probe());
    ASSERT_TRUE(RunUntil([&] { return paints > 0; }));
    RunFor(std::chrono::milliseconds(200));
    EXPECT_EQ(paints, 1);
    Unload(form);
}

}  // namespace
}  // namespace layertest
