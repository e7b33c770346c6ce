// The scripted tour from a count of 0: the zoom pulse, the pan cycle, the
// wrap of the counter and the active-window watch.
#include "viewer/tour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/unit/recording_host.h"

namespace {

using controlstest::RecordingHost;

constexpr std::uint32_t kViewer = 0x200001;

// Records the field of view that each full redraw draws.
class TourHost : public RecordingHost {
public:
    explicit TourHost(const ViewState& view) : view_(view) { activeWindow = kViewer; }
    void FullRedraw() override {
        RecordingHost::FullRedraw();
        drawnFieldOfView.push_back(view_.fieldOfView);
    }
    std::vector<std::int32_t> drawnFieldOfView;

private:
    const ViewState& view_;
};

ViewState StartingView(std::int32_t fieldOfView = 100) {
    ViewState view;
    view.fieldOfView = fieldOfView;
    view.scale = 0.6f;
    view.eyeZ = 18;
    return view;
}

// Runs ticks until the counter has reached `tick` (from a count below it).
void RunTo(ViewState& view, std::uint32_t& watched, TourHost& host, int tick) {
    while (view.tourTicks < tick) {
        viewer::TourTick(view, watched, host);
    }
}

TEST(TourTest, FromACountOfZeroTheTableRunsAsWritten) {
    ViewState view = StartingView();
    std::uint32_t watched = 0;
    TourHost host(view);

    RunTo(view, watched, host, 249);
    EXPECT_EQ(view.fieldOfView, 100);
    EXPECT_EQ(view.rotationX, 0.0f);
    EXPECT_EQ(view.rotationY, 0.0f);
    EXPECT_EQ(host.Count("full") + host.Count("quick"), 0) << "the idle wait draws nothing";
    EXPECT_EQ(host.Count("focus"), 249);

    struct Step {
        int tick;
        std::int32_t fieldOfView;
        float rotationY;
        float rotationX;
        std::vector<std::string> draws;
    };
    const Step steps[] = {
        {250, 101, 0, 0, {"full"}}, {269, 120, 0, 0, {"full"}},
        {274, 120, 0, 0, {"full"}}, {275, 119, 0, 0, {"full", "full"}},
        {299, 95, 0, 0, {"full"}},  {300, 94, -0.2f, 0, {"full", "quick"}},
    };
    for (const Step& step : steps) {
        RunTo(view, watched, host, step.tick - 1);
        host.calls.clear();
        host.drawnFieldOfView.clear();
        viewer::TourTick(view, watched, host);
        std::vector<std::string> draws;
        std::copy_if(host.calls.begin(), host.calls.end(), std::back_inserter(draws),
                     [](const std::string& call) { return call == "full" || call == "quick"; });
        EXPECT_EQ(draws, step.draws) << "tick " << step.tick;
        EXPECT_EQ(view.fieldOfView, step.fieldOfView) << "tick " << step.tick;
        EXPECT_EQ(view.rotationY, step.rotationY) << "tick " << step.tick;
        EXPECT_EQ(view.rotationX, step.rotationX) << "tick " << step.tick;
        EXPECT_EQ(host.calls.front(), "focus");
        EXPECT_EQ(host.calls[1], "active window");
    }
    // Tick 600 steps y and then x. Worked out by hand: 300 steps of -0.2
    // (ticks 300 to 599), each formed in double precision and kept as a
    // float, leave -60.000156402587891 about y, where the exact sum is -60.
    RunTo(view, watched, host, 599);
    ASSERT_EQ(view.rotationY, -0x1.e00052p+5f);
    ASSERT_EQ(view.rotationX, 0.0f);
    host.calls.clear();
    viewer::TourTick(view, watched, host);
    EXPECT_EQ(view.rotationY, -0x1.e199ecp+5f);  // -60.200157165527344
    EXPECT_EQ(view.rotationX, -0x1.99999ap-3f);  // -0.2 as a float
    EXPECT_EQ(host.Count("quick"), 2);
    EXPECT_EQ(host.Count("full"), 0);
}

TEST(TourTest, TheFirstPassEndsTurnedAndTheCounterWrapsTo300) {
    ViewState view = StartingView();
    std::uint32_t watched = 0;
    TourHost host(view);
    int highest = 0;
    int ticks = 0;
    // The tick that reaches 3500 leaves 300 behind.
    while (ticks == 0 || view.tourTicks != viewer::kTourWrapTick || ticks < 3500) {
        viewer::TourTick(view, watched, host);
        highest = std::max<int>(highest, view.tourTicks);
        ++ticks;
    }
    EXPECT_EQ(ticks, 3500);
    EXPECT_EQ(highest, 3499) << "3500 is never left in the counter";
    EXPECT_EQ(view.fieldOfView, 94);
    // Exact sums are 300.6 and 49.9; single-precision storage after every
    // step leaves these.
    EXPECT_NEAR(view.rotationY, 300.597, 0.0005);
    EXPECT_NEAR(view.rotationX, 49.8995, 0.00005);
    EXPECT_EQ(host.Count("full"), 52);
    EXPECT_EQ(host.Count("quick"), 301 + 6 * 301 + 501 + 601);

    // The cycle goes on at 301; the pulse does not come back.
    host.calls.clear();
    viewer::TourTick(view, watched, host);
    EXPECT_EQ(view.tourTicks, 301);
    EXPECT_EQ(host.Count("quick"), 1);
    // The first pass leaves 300.597290039062500 about y; minus 0.2, kept as
    // a float.
    EXPECT_EQ(view.rotationY, 0x1.2c65b4p+8f);  // 300.397277832031250
    for (int i = 0; i < 3500; ++i) {
        viewer::TourTick(view, watched, host);
        ASSERT_LE(view.tourTicks, 3500);
        ASSERT_GE(view.tourTicks, 300);
    }
    EXPECT_EQ(host.Count("full"), 0);
    EXPECT_EQ(view.fieldOfView, 94);
}

TEST(TourTest, ThePulseStopsAtItsBounds) {
    struct Case {
        std::int32_t from;
        std::int32_t peak;
        std::int32_t end;
    };
    for (const Case& c :
         {Case{60, 86, 60}, Case{94, 120, 94}, Case{100, 120, 94}, Case{120, 120, 94}}) {
        ViewState view = StartingView(c.from);
        std::uint32_t watched = 0;
        TourHost host(view);
        RunTo(view, watched, host, 300);
        ASSERT_EQ(host.drawnFieldOfView.size(), 52u);
        EXPECT_EQ(*std::max_element(host.drawnFieldOfView.begin(), host.drawnFieldOfView.end()),
                  c.peak)
            << "from " << c.from;
        // The peak is drawn in the first step of tick 275.
        EXPECT_EQ(host.drawnFieldOfView[25], c.peak) << "from " << c.from;
        EXPECT_EQ(view.fieldOfView, c.end) << "from " << c.from;
        for (std::int32_t drawn : host.drawnFieldOfView) {
            EXPECT_GE(drawn, 60);
            EXPECT_LE(drawn, 120);
        }
    }
}

TEST(TourTest, ARestartPlaysThePulseFromWhereTheViewIs) {
    ViewState view = StartingView();
    std::uint32_t watched = 0;
    TourHost host(view);
    RunTo(view, watched, host, 270);
    ASSERT_EQ(view.fieldOfView, 120);
    view.tourTicks = 0;  // a key or a mouse move
    RunTo(view, watched, host, 249);
    EXPECT_EQ(view.fieldOfView, 120);
    RunTo(view, watched, host, 300);
    EXPECT_EQ(view.fieldOfView, 94);
}

TEST(TourTest, TheWatchStoresTheFirstNonZeroReadingAndEndsAtTheFirstDifference) {
    struct Case {
        std::vector<std::uint32_t> readings;
        int endsAt;  // 1-based reading that ends the program, 0 for none
    };
    const Case cases[] = {
        {{0, 0, 0}, 0},    {{0, 0, 7, 7, 7}, 0}, {{0, 7, 9}, 3},
        {{7, 7, 0}, 3},                     // no active window is a difference too
        {{0, 7, 0, 7}, 3}, {{7, 9, 7}, 2},  // the earliest end is the tick after the one that
                                            // stores
    };
    for (const Case& c : cases) {
        std::uint32_t watched = 0;
        int ended = 0;
        for (std::size_t i = 0; i < c.readings.size() && ended == 0; ++i) {
            if (viewer::WatchActiveWindow(watched, c.readings[i])) {
                ended = static_cast<int>(i) + 1;
            }
        }
        EXPECT_EQ(ended, c.endsAt) << "case ending at " << c.endsAt;
    }
}

TEST(TourTest, ATickThatSeesAnotherWindowEndsBeforeTheTable) {
    ViewState view = StartingView();
    std::uint32_t watched = 0;
    TourHost host(view);
    RunTo(view, watched, host, 249);
    ASSERT_EQ(watched, kViewer);
    host.activeWindow = 0x400001;
    host.calls.clear();
    viewer::TourTick(view, watched, host);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"focus", "active window", "end"}));
    EXPECT_EQ(view.fieldOfView, 100) << "tick 250 applied no row";
    EXPECT_EQ(watched, kViewer) << "the watched window never changes";
}

}  // namespace
