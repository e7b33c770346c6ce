// Mouse look: one event behind the cursor, the edge margins, the centre of
// odd-sized windows, and the restart of the tour after every event.
#include "viewer/mouse_look.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/unit/recording_host.h"

namespace {

using controlstest::RecordingHost;

// A window of the given size whose cursor starts at `cursor`, and the shared
// position that the steps work on, (0, 0) as at start.
struct Fixture {
    Fixture(double width, double height, MousePoint cursor) {
        host.width = width;
        host.height = height;
        host.cursor = cursor;
        host.shared = &mousePos;
        view.tourTicks = 999;
    }

    // The cursor moves, then its move event runs.
    void MoveTo(std::int32_t x, std::int32_t y) {
        host.cursor = {x, y};
        viewer::MouseMoveEvent(view, mousePos, host);
    }

    ViewState view;
    RecordingHost host;
    MousePoint mousePos;
};

TEST(MouseLookTest, TheFirstEventRecentresAndTurnsNothing) {
    Fixture f(800, 600, {700, 500});
    f.MoveTo(700, 500);
    EXPECT_EQ(f.host.calls,
              (std::vector<std::string>{"set cursor 400,300", "quick", "read mouse"}));
    EXPECT_EQ(f.view.rotationX, 0.0f);
    EXPECT_EQ(f.view.rotationY, 0.0f);
    EXPECT_EQ(f.view.lastMouseX, 400.0f);
    EXPECT_EQ(f.view.lastMouseY, 300.0f);
    EXPECT_EQ(f.mousePos.x, 400);
    EXPECT_EQ(f.mousePos.y, 300);
    EXPECT_EQ(f.view.tourTicks, 0);
}

TEST(MouseLookTest, EachEventTurnsByTheTravelBeforeItsPredecessor) {
    Fixture f(800, 600, {700, 500});
    f.MoveTo(700, 500);  // recentres
    struct Step {
        MousePoint cursor;
        float rotationY;
        float rotationX;
    };
    const Step steps[] = {
        {{416, 300}, 0, 0},        // turns by centre to centre
        {{416, 292}, 2, 0},        // 16 pixels right, from the event before
        {{413, 292}, 2, -1},       // 8 pixels up
        {{413, 292}, 1.625f, -1},  // 3 pixels left
        {{413, 292}, 1.625f, -1},  // no travel left to apply
    };
    for (const Step& step : steps) {
        f.MoveTo(step.cursor.x, step.cursor.y);
        EXPECT_EQ(f.view.rotationY, step.rotationY) << step.cursor.x << "," << step.cursor.y;
        EXPECT_EQ(f.view.rotationX, step.rotationX) << step.cursor.x << "," << step.cursor.y;
        EXPECT_EQ(f.mousePos.x, step.cursor.x);
        EXPECT_EQ(f.mousePos.y, step.cursor.y);
    }
    EXPECT_EQ(f.host.Count("quick"), 6);
    EXPECT_EQ(f.host.Count("set cursor 400,300"), 1);
}

TEST(MouseLookTest, TheMarginsAreFivePixelsAtTheLeftAndTopAndFourAtTheRightAndBottom) {
    struct Case {
        std::int32_t x, y;
        bool recentres;
    };
    std::vector<Case> cases;
    for (std::int32_t edge : {0, 1, 2, 3, 4, 796, 797, 798, 799}) {
        cases.push_back({edge, 300, true});
    }
    for (std::int32_t edge : {0, 4, 596, 599}) {
        cases.push_back({400, edge, true});
    }
    for (std::int32_t inside : {5, 795}) {
        cases.push_back({inside, 300, false});
    }
    for (std::int32_t inside : {5, 595}) {
        cases.push_back({400, inside, false});
    }
    for (const Case& c : cases) {
        Fixture f(800, 600, {c.x, c.y});
        // The position read at the end of the step before, with no travel.
        f.mousePos = {c.x, c.y};
        f.view.lastMouseX = static_cast<float>(c.x);
        f.view.lastMouseY = static_cast<float>(c.y);
        viewer::MouseMoveEvent(f.view, f.mousePos, f.host);
        EXPECT_EQ(f.host.Count("set cursor 400,300"), c.recentres ? 1 : 0) << c.x << "," << c.y;
        EXPECT_EQ(f.view.lastMouseX, c.recentres ? 400.0f : static_cast<float>(c.x));
        EXPECT_EQ(f.view.lastMouseY, c.recentres ? 300.0f : static_cast<float>(c.y));
        EXPECT_EQ(f.view.rotationX, 0.0f);
        EXPECT_EQ(f.view.rotationY, 0.0f);
    }
}

TEST(MouseLookTest, TheCentreOfAnOddWindowRoundsHalvesToEven) {
    struct Case {
        double width, height;
        std::string centre;
    };
    for (const Case& c :
         {Case{801, 601, "400,300"}, Case{803, 603, "402,302"}, Case{1024, 768, "512,384"}}) {
        Fixture f(c.width, c.height, {0, 0});
        f.MoveTo(0, 0);
        EXPECT_EQ(f.host.calls.front(), "set cursor " + c.centre);
        EXPECT_EQ(std::to_string(static_cast<int>(f.view.lastMouseX)) + "," +
                      std::to_string(static_cast<int>(f.view.lastMouseY)),
                  c.centre);
    }
}

TEST(MouseLookTest, ACornerRecentresOnceAndTheTravelToTheEdgeStillTurns) {
    Fixture f(800, 600, {400, 300});
    f.MoveTo(400, 300);  // (0, 0) at start: recentres
    f.MoveTo(3, 2);      // turns nothing yet
    f.host.calls.clear();
    f.MoveTo(3, 2);  // turns by the travel up to (3, 2), then recentres once
    EXPECT_EQ(f.host.Count("set cursor 400,300"), 1);
    EXPECT_EQ(f.view.rotationY, static_cast<float>((3 - 400) / 8.0));
    EXPECT_EQ(f.view.rotationX, static_cast<float>((2 - 300) / 8.0));
    const float y = f.view.rotationY;
    f.MoveTo(424, 300);
    EXPECT_EQ(f.view.rotationY, y) << "the jump back to the centre turns nothing";
    f.MoveTo(424, 300);
    EXPECT_EQ(f.view.rotationY, y + 3);
}

TEST(MouseLookTest, RotationsGrowWithoutWrapping) {
    Fixture f(800, 600, {400, 300});
    f.MoveTo(400, 300);
    // 20 pixels right at every event; near the right edge the cursor jumps
    // back to the centre and goes on from there.
    for (int i = 0; i < 400; ++i) {
        f.MoveTo(f.host.cursor.x + 20, 300);
    }
    EXPECT_GT(f.view.rotationY, 720.0f);
}

TEST(MouseLookTest, AFailedStepStillRestartsTheTour) {
    // A window whose size is not a number: the recentring cannot convert it.
    Fixture f(std::numeric_limits<double>::quiet_NaN(), 600, {0, 0});
    f.MoveTo(0, 0);
    EXPECT_EQ(f.view.tourTicks, 0);
    EXPECT_EQ(f.host.Count("quick"), 0) << "the step ended where it failed";
    EXPECT_EQ(f.host.Count("read mouse"), 0);
}

}  // namespace
