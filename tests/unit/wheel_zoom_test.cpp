// Wheel zoom: steps of 4 within 60..120 by the sign of the delta alone, and
// the wheel's window procedure, which zooms and passes every message on.
#include "viewer/wheel_zoom.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/window_services.h"
#include "tests/unit/recording_host.h"

namespace {

using controlstest::RecordingHost;

// The word parameter of a wheel message: the delta in the high half, the
// key-state flags in the low half.
std::int32_t WheelWord(int delta, platform::WPARAM flags = 0) {
    // The delta is shifted into the high 16 bits and the flags are or-ed into the low ones; -120
    // yields a high half of 0xFF88, so the resulting 32-bit word is negative.
    return static_cast<std::int32_t>((static_cast<platform::WPARAM>(delta) << 16) | flags);
}

// A negative delta widens by 4 and a positive one narrows by 4, clamped to 60..120: 118 goes to
// 120, and 62 goes to 60. Every call redraws in full, even at a bound where the value stays the
// same.
TEST(WheelZoomTest, StepsOfFourStopAtTheBoundsAndDrawInFull) {
    struct Case {
        std::int32_t from;
        int delta;
        std::vector<std::int32_t> expected;
    };
    const Case cases[] = {
        {100, -120, {104, 108, 112, 116, 120, 120}},
        {100, 120, {96, 92, 88, 84, 80, 76, 72, 68, 64, 60, 60}},
        {94, 120, {90, 86, 82, 78, 74, 70, 66, 62, 60}},
        {94, -120, {98, 102, 106, 110, 114, 118, 120}},
    };
    for (const Case& c : cases) {
        ViewState view;
        view.fieldOfView = c.from;
        // A mid-tour count, checked afterwards to show that the wheel does not reset it.
        view.tourTicks = 260;
        RecordingHost host;
        std::vector<std::int32_t> seen;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            std::int32_t word = WheelWord(c.delta);
            viewer::scroll_move(view, word, host);
            seen.push_back(view.fieldOfView);
        }
        EXPECT_EQ(seen, c.expected) << "from " << c.from << " delta " << c.delta;
        EXPECT_EQ(host.Count("full"), static_cast<int>(c.expected.size()));
        EXPECT_EQ(view.tourTicks, 260) << "the wheel leaves the tour alone";
    }
}

// Only the high half's sign matters: zero counts as a turn away and narrows, and the key flags in
// the low half change nothing.
TEST(WheelZoomTest, OnlyTheSignOfTheDeltaCounts) {
    struct Case {
        int delta;
        platform::WPARAM flags;
        std::int32_t expected;
    };
    const Case cases[] = {
        {0, 0, 96},  // no delta narrows, like a turn away
        {30, 0, 96},
        {120, 0, 96},
        {240, 0, 96},
        {-30, 0, 104},
        {-120, 0, 104},
        {-240, 0, 104},
        {120, platform::MK_SHIFT, 96},
        {-120, platform::MK_SHIFT, 104},
        {-120, platform::MK_CONTROL | platform::MK_LBUTTON, 104},
        {0, platform::MK_SHIFT, 96},
    };
    for (const Case& c : cases) {
        ViewState view;
        view.fieldOfView = 100;
        RecordingHost host;
        std::int32_t word = WheelWord(c.delta, c.flags);
        viewer::scroll_move(view, word, host);
        EXPECT_EQ(view.fieldOfView, c.expected) << "delta " << c.delta << " flags " << c.flags;
    }
}

// The wheel's window procedure against a kept procedure that records.
struct Seen {
    platform::HWND hwnd = 0;
    platform::UINT msg = 0;
    platform::WPARAM wParam = 0;
    platform::LPARAM lParam = 0;
    int calls = 0;
};
// A global, because the kept procedure is a plain function reached by address and has no other
// place for state; SetUp clears it.
Seen gSeen;

platform::LRESULT KeptProcedure(platform::HWND hwnd, platform::UINT msg, platform::WPARAM wParam,
                                platform::LPARAM lParam) {
    // Records every argument and counts calls; the distinctive 4711 shows whether the wrapper
    // returns the kept procedure's result.
    gSeen = {hwnd, msg, wParam, lParam, gSeen.calls + 1};
    return 4711;
}

platform::LRESULT FailingProcedure(platform::HWND, platform::UINT, platform::WPARAM,
                                   platform::LPARAM) {
    throw std::runtime_error("the kept procedure failed");
}

// Stands in for the zoom: it records each word it receives and can be made to throw.
class Zoomer : public viewer::WheelTarget {
public:
    void scroll_move(std::int32_t& wParam) override {
        words.push_back(wParam);
        if (fail) {
            throw std::runtime_error("zoom failed");
        }
    }
    std::vector<std::int32_t> words;
    bool fail = false;
};

class WheelWndProcTest : public ::testing::Test {
protected:
    // Saves the installed previous procedure, swaps in the recorder, and routes wheel zooms to
    // this fixture's zoomer.
    void SetUp() override {
        gSeen = {};
        saved_ = GLinicializace::WheelPrevProc;
        GLinicializace::WheelPrevProc = platform::AddressOf(KeptProcedure);
        viewer::SetWheelTarget(&zoomer_);
    }
    // Undone in reverse order; the target points at a member that dies with the fixture, and later
    // tests expect the saved procedure back.
    void TearDown() override {
        viewer::SetWheelTarget(nullptr);
        GLinicializace::WheelPrevProc = saved_;
    }
    Zoomer zoomer_;

private:
    // The previous procedure's value, restored in TearDown.
    platform::LONG saved_ = 0;
};

// The zoomer gets the word bit for bit, still negative, and the kept procedure receives all four
// arguments unchanged, with its result returned.
TEST_F(WheelWndProcTest, AWheelMessageZoomsThenReachesTheKeptProcedureUnchanged) {
    const platform::WPARAM word =
        static_cast<platform::WPARAM>(WheelWord(-120, platform::MK_SHIFT));
    platform::LRESULT result =
        GLinicializace::WheelWndProc(0x1234, platform::WM_MOUSEWHEEL, word, 0x00640032);
    EXPECT_EQ(zoomer_.words, std::vector<std::int32_t>{WheelWord(-120, platform::MK_SHIFT)});
    EXPECT_LT(zoomer_.words.front(), 0);
    EXPECT_EQ(result, 4711);
    EXPECT_EQ(gSeen.calls, 1);
    EXPECT_EQ(gSeen.hwnd, 0x1234u);
    EXPECT_EQ(gSeen.msg, platform::WM_MOUSEWHEEL);
    EXPECT_EQ(gSeen.wParam, word);
    EXPECT_EQ(gSeen.lParam, 0x00640032);
}

// Non-wheel messages reach the kept procedure without any zoom.
TEST_F(WheelWndProcTest, OtherMessagesOnlyPassThrough) {
    for (platform::UINT msg : {platform::WM_KEYDOWN, platform::WM_PAINT, platform::WM_MOUSEMOVE}) {
        EXPECT_EQ(GLinicializace::WheelWndProc(0x1234, msg, 39, 7), 4711);
        EXPECT_EQ(gSeen.msg, msg);
    }
    EXPECT_TRUE(zoomer_.words.empty());
}

// A throwing zoom does not stop the message: the kept procedure still runs once, and its result
// comes back.
TEST_F(WheelWndProcTest, AFailedZoomStillPassesTheMessageOn) {
    zoomer_.fail = true;
    EXPECT_EQ(GLinicializace::WheelWndProc(0x1234, platform::WM_MOUSEWHEEL,
                                           static_cast<platform::WPARAM>(WheelWord(120)), 0),
              4711);
    EXPECT_EQ(zoomer_.words.size(), 1u);
    EXPECT_EQ(gSeen.calls, 1);
}

// The zoom has already run when the kept procedure throws; the wrapper then returns 0.
TEST_F(WheelWndProcTest, AFailingKeptProcedureGivesZero) {
    GLinicializace::WheelPrevProc = platform::AddressOf(FailingProcedure);
    EXPECT_EQ(GLinicializace::WheelWndProc(0x1234, platform::WM_MOUSEWHEEL,
                                           static_cast<platform::WPARAM>(WheelWord(120)), 0),
              0);
    EXPECT_EQ(zoomer_.words.size(), 1u);
}

}  // namespace
