// A long random mix of keys, mouse moves and wheel turns keeps the field of
// view and the scale within their bounds whatever the order.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "tests/unit/recording_host.h"
#include "viewer/key_table.h"
#include "viewer/mouse_look.h"
#include "viewer/tour.h"
#include "viewer/wheel_zoom.h"

namespace {

using controlstest::RecordingHost;

TEST(ControlsStormTest, FieldOfViewAndScaleStayWithinTheirBounds) {
    std::mt19937 random(20240611);
    // Every key but F10 and Esc, which end the program: the table's keys
    // weighted up, plus codes it does not list.
    const std::int16_t keys[] = {33,  34,  35,  36,  37, 38, 39, 40, 112, 113, 114, 115, 116,
                                 117, 118, 119, 120, 16, 65, 13, 33, 34,  35,  36,  35,  36};
    std::uniform_int_distribution<std::size_t> pickKey(0, std::size(keys) - 1);
    std::uniform_int_distribution<int> pickKind(0, 3);
    std::uniform_int_distribution<int> pickPixel(0, 1023);
    std::uniform_int_distribution<int> pickDelta(-480, 480);

    ViewState view;
    view.fieldOfView = 100;
    view.scale = 0.6f;
    RecordingHost host;
    MousePoint mousePos;
    host.shared = &mousePos;
    std::uint32_t watched = 0;
    host.activeWindow = 0x200001;

    for (int event = 0; event < 10000; ++event) {
        switch (pickKind(random)) {
            case 0:
            case 1: {
                std::int16_t code = keys[pickKey(random)];
                viewer::key_isle(view, code, host);
                break;
            }
            case 2:
                host.cursor = {pickPixel(random), pickPixel(random) * 3 / 4};
                viewer::MouseMoveEvent(view, mousePos, host);
                break;
            default: {
                auto word =
                    static_cast<std::int32_t>(static_cast<std::uint32_t>(pickDelta(random)) << 16);
                viewer::scroll_move(view, word, host);
                // A few ticks of the tour between the inputs.
                for (int tick = 0; tick < 5; ++tick) {
                    viewer::TourTick(view, watched, host);
                }
                break;
            }
        }
        ASSERT_GE(view.fieldOfView, 60) << "event " << event;
        ASSERT_LE(view.fieldOfView, 120) << "event " << event;
        ASSERT_GE(view.scale, viewer::kSmallestScale) << "event " << event;
        ASSERT_LE(view.scale, viewer::kLargestScale) << "event " << event;
        ASSERT_GE(view.tourTicks, 0);
        ASSERT_LE(view.tourTicks, 3500);
    }
    EXPECT_EQ(host.Count("exit sequence"), 0);
    EXPECT_EQ(host.Count("end"), 0);
}

}  // namespace
