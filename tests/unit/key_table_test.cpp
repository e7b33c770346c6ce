// The key table: the restart of the tour, the bounds of the field of view and
// the scale, the rotations, the help picture's states and the lighting keys.
#include "viewer/key_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/recording_host.h"

namespace {

using controlstest::RecordingHost;

// Each test starts from these values so that changes show: a field of view of 100 lies between the
// bounds 60 and 120, and a tour count that is not zero makes its restart to 0 visible.
ViewState StartingView() {
    ViewState view;
    view.fieldOfView = 100;
    view.scale = 0.6f;
    view.tourTicks = 1234;
    return view;
}

// key_isle takes the key code by reference, so a copy goes in and is compared afterwards to prove
// the call never changes it.
void Press(ViewState& view, RecordingHost& host, std::int16_t code) {
    std::int16_t keyCode = code;
    viewer::key_isle(view, keyCode, host);
    EXPECT_EQ(keyCode, code) << "the key code is only read";
}

// None of these codes has an action in the table, -1 included; each press still sets the tour
// count to 0 and leaves no host call, field of view or scale changed.
TEST(KeyTableTest, EveryKeyRestartsTheTourAndUnlistedKeysDoNothingElse) {
    for (std::int16_t code : {16, 17, 65, 13, 32, 41, 111, 122, -1}) {
        ViewState view = StartingView();
        RecordingHost host;
        Press(view, host, code);
        EXPECT_EQ(view.tourTicks, 0) << "key " << code;
        EXPECT_TRUE(host.calls.empty()) << "key " << code << " did " << host.calls.front();
        EXPECT_EQ(view.fieldOfView, 100);
        EXPECT_EQ(view.scale, 0.6f);
    }
}

// Page Up takes 3 from the field of view and Page Down adds 3, and a step past a bound stops at
// it: 62 - 3 = 59 becomes 60, 118 + 3 = 121 becomes 120.
TEST(KeyTableTest, PageUpAndPageDownStepByThreeWithinTheBounds) {
    struct Case {
        std::int16_t key;
        std::int32_t from;
        std::vector<std::int32_t> expected;
    };
    const Case cases[] = {
        {viewer::kKeyPageUp, 100, {97, 94, 91, 88, 85, 82, 79, 76, 73, 70, 67, 64, 61, 60, 60}},
        {viewer::kKeyPageDown, 60, {63, 66, 69,  72,  75,  78,  81,  84,  87,  90, 93,
                                    96, 99, 102, 105, 108, 111, 114, 117, 120, 120}},
        {viewer::kKeyPageDown, 118, {120}},
        {viewer::kKeyPageUp, 62, {60}},
        {viewer::kKeyPageUp, 94, {91}},  // the tour leaves values between the steps
    };
    for (const Case& c : cases) {
        ViewState view = StartingView();
        view.fieldOfView = c.from;
        RecordingHost host;
        std::vector<std::int32_t> seen;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            Press(view, host, c.key);
            seen.push_back(view.fieldOfView);
        }
        EXPECT_EQ(seen, c.expected) << "key " << c.key << " from " << c.from;
        // The count of full draws equals the count of presses, so the press that leaves 60 at 60
        // still draws.
        EXPECT_EQ(host.Count("full"), static_cast<int>(c.expected.size()))
            << "every press draws in full, at a bound too";
        EXPECT_EQ(host.Count("quick"), 0);
    }
}

// Home multiplies the scale by 1.1 and End by 0.9, from 0.6: 0.6 × 1.1^29 ≈ 9.52 is still below
// 9.99999 and the 30th press would give ≈ 10.47, so it clamps; 0.6 × 0.9^49 ≈ 0.00344 is above
// 0.00321 and the 50th gives ≈ 0.00309, so it clamps. The extra press at the bound still makes a
// quick draw.
TEST(KeyTableTest, HomeAndEndReachTheSinglePrecisionBounds) {
    struct Case {
        std::int16_t key;
        int pressesToBound;
        float bound;
    };
    for (const Case& c :
         {Case{viewer::kKeyHome, 30, 9.99999f}, Case{viewer::kKeyEnd, 50, 0.00321f}}) {
        ViewState view = StartingView();
        RecordingHost host;
        for (int press = 1; press < c.pressesToBound; ++press) {
            Press(view, host, c.key);
            ASSERT_NE(view.scale, c.bound) << "press " << press;
        }
        Press(view, host, c.key);
        EXPECT_EQ(view.scale, c.bound) << "press " << c.pressesToBound;
        Press(view, host, c.key);
        EXPECT_EQ(view.scale, c.bound) << "a press at the bound";
        EXPECT_EQ(host.Count("quick"), c.pressesToBound + 1);
        EXPECT_EQ(host.Count("full"), 0);
    }
    // The bounds are 0.00321 and 9.99999 as single-precision values.
    EXPECT_NEAR(viewer::kSmallestScale, 0.0032099999953, 1e-12);
    EXPECT_NEAR(viewer::kLargestScale, 9.9999904633, 1e-9);
}

TEST(KeyTableTest, EachStepIsStoredInSinglePrecision) {
    // Worked out by hand from the scale 0.6 (as a float 0.600000023841857910)
    // and the double factors 1.1 and 0.9, each product rounded to the
    // nearest float. The second step tells this apart from a product of
    // floats (0.726000070571899414 and 0.486000001430511475).
    struct Case {
        std::int16_t key;
        float afterOne;
        float afterTwo;
    };
    const Case cases[] = {
        // 0.660000026226043701, then 0.726000010967254639
        {viewer::kKeyHome, 0x1.51eb86p-1f, 0x1.73b646p-1f},
        // 0.540000021457672119, then 0.486000031232833862
        {viewer::kKeyEnd, 0x1.147ae2p-1f, 0x1.f1a9fep-2f},
    };
    // Two presses are needed: after one step both ways of rounding agree, and only the second
    // result differs.
    for (const Case& c : cases) {
        ViewState view = StartingView();
        RecordingHost host;
        Press(view, host, c.key);
        EXPECT_EQ(view.scale, c.afterOne) << "key " << c.key;
        Press(view, host, c.key);
        EXPECT_EQ(view.scale, c.afterTwo) << "key " << c.key;
    }
}

// F2 moves both values straight to their bounds rather than by steps: 61 goes to 120 in one press,
// the scale to the smallest value, with a single full draw.
TEST(KeyTableTest, F2WidensTheViewAndShrinksTheScaleInFull) {
    ViewState view = StartingView();
    view.fieldOfView = 61;
    RecordingHost host;
    Press(view, host, viewer::kKeyF2);
    EXPECT_EQ(view.fieldOfView, 120);
    EXPECT_EQ(view.scale, 0.00321f);
    EXPECT_EQ(host.calls, std::vector<std::string>{"full"});
}

// Right adds one degree to rotationY and Left takes one away; Up takes one from rotationX and Down
// adds one. 400 presses reach 400 with no wrap at 360, each a quick draw, and rotationZ and the
// field of view stay unchanged.
TEST(KeyTableTest, ArrowsTurnByOneDegreeWithoutBound) {
    ViewState view = StartingView();
    RecordingHost host;
    for (int i = 0; i < 400; ++i) {
        Press(view, host, viewer::kKeyRight);
    }
    EXPECT_EQ(view.rotationY, 400.0f);
    EXPECT_EQ(host.Count("quick"), 400);

    Press(view, host, viewer::kKeyLeft);
    EXPECT_EQ(view.rotationY, 399.0f);
    Press(view, host, viewer::kKeyUp);
    Press(view, host, viewer::kKeyUp);
    EXPECT_EQ(view.rotationX, -2.0f);
    Press(view, host, viewer::kKeyDown);
    EXPECT_EQ(view.rotationX, -1.0f);
    EXPECT_EQ(view.rotationZ, 0.0f);
    EXPECT_EQ(view.fieldOfView, 100);
    EXPECT_EQ(host.Count("full"), 0);
}

// Escape shows the help picture when it is hidden and calls the exit sequence when it is shown; F1
// places and shows it every time, F9 hides it, and F10 exits whether it shows or not. The exit
// sequence does not hide the picture, so it is still visible after the second case.
TEST(KeyTableTest, TheHelpPictureComesAndGoesAndEscEndsOnlyWhenItShows) {
    struct Case {
        std::vector<std::int16_t> keys;
        std::vector<std::string> calls;
        bool visibleAfter;
    };
    const Case cases[] = {
        {{viewer::kKeyEscape}, {"place help", "show help"}, true},
        {{viewer::kKeyEscape, viewer::kKeyEscape},
         {"place help", "show help", "exit sequence"},
         true},
        {{viewer::kKeyEscape, viewer::kKeyF9, viewer::kKeyEscape},
         {"place help", "show help", "hide help", "place help", "show help"},
         true},
        {{viewer::kKeyF1, viewer::kKeyF1},
         {"place help", "show help", "place help", "show help"},
         true},
        {{viewer::kKeyF9}, {"hide help"}, false},
        {{viewer::kKeyF10}, {"exit sequence"}, false},
        {{viewer::kKeyF1, viewer::kKeyF10}, {"place help", "show help", "exit sequence"}, true},
        // Keys go on working while the help picture is shown.
        {{viewer::kKeyF1, viewer::kKeyRight}, {"place help", "show help", "quick"}, true},
    };
    for (const Case& c : cases) {
        ViewState view = StartingView();
        RecordingHost host;
        for (std::int16_t key : c.keys) {
            Press(view, host, key);
        }
        EXPECT_EQ(host.calls, c.calls) << "keys starting " << c.keys.front();
        EXPECT_EQ(host.helpVisible, c.visibleAfter);
    }
}

// The help box is 650 by 290 and is centred in the host's size: (1024 - 650) / 2 = 187 and (768 -
// 290) / 2 = 239. An odd size keeps the half, so a width of 1023 gives 186.5 with no rounding.
TEST(KeyTableTest, TheHelpPictureIsPlacedAtTheCentreOfTheCurrentWindow) {
    struct Case {
        double width, height;
        double left, top;
    };
    for (const Case& c :
         {Case{1024, 768, 187, 239}, Case{1920, 1080, 635, 395}, Case{1023, 767, 186.5, 238.5}}) {
        ViewState view = StartingView();
        RecordingHost host;
        host.width = c.width;
        host.height = c.height;
        Press(view, host, viewer::kKeyF1);
        EXPECT_EQ(host.helpLeft, c.left);
        EXPECT_EQ(host.helpTop, c.top);
        EXPECT_EQ(host.helpWidth, 650);
        EXPECT_EQ(host.helpHeight, 290) << "the box is 290 high, the picture 286";
    }
}

// The calls and the light-array flag are reset before each of the keys 114 to 119, so each key is
// judged alone: lighting must see a zeroed light array and be followed by otoc, then Pohled, in
// that order. Setting the tour count to 77 each time makes its restart to 0 visible, while the
// field of view and scale stay untouched.
TEST(KeyTableTest, LightingKeysGetAFreshLightArrayThenOtocAndPohled) {
    ViewState view = StartingView();
    RecordingHost host;
    for (std::int16_t key = 114; key <= 119; ++key) {
        host.calls.clear();
        host.lightArrayWasZero = false;
        view.tourTicks = 77;
        Press(view, host, key);
        EXPECT_EQ(host.calls,
                  (std::vector<std::string>{"lighting " + std::to_string(key), "otoc", "Pohled"}));
        EXPECT_TRUE(host.lightArrayWasZero) << "key " << key;
        EXPECT_EQ(view.tourTicks, 0);
    }
    EXPECT_EQ(view.fieldOfView, 100);
    EXPECT_EQ(view.scale, 0.6f);
}

}  // namespace
