/*
 * Runs the idle tour. Each Timer1 tick counts tourTicks up by one and ends the program once the
 * active window differs from the first one seen. Otherwise it applies every table row whose range
 * holds the tick. Ticks 1 to 249 change nothing, and key and mouse handlers set the count back to
 * 0. After kTourLastTick the count jumps back to kTourWrapTick, so the tour then repeats from
 * there.
 */
#include "viewer/tour.h"

#include "common/rounding.h"

namespace viewer {

// 0 means no window has been recorded yet.
std::uint32_t WatchedWindow = 0;

namespace {

enum class Change { FieldOfViewUp, FieldOfViewDown, RotationX, RotationY };

struct TourRow {
    std::int16_t first;  // both ends included
    std::int16_t last;
    Change change;
    double step;
    bool full;  // full redraw, else quick
};

// The zoom pulse, then nine pan sweeps. Neighbouring ranges share their ends,
// so a tick at a meeting point applies two rows.
constexpr TourRow kTourTable[] = {
    {250, 275, Change::FieldOfViewUp, 0.6, true}, {275, 300, Change::FieldOfViewDown, -0.6, true},
    {300, 600, Change::RotationY, -0.2, false},   {600, 900, Change::RotationX, -0.2, false},
    {900, 1200, Change::RotationY, 0.1, false},   {1200, 1500, Change::RotationY, 0.1, false},
    {1500, 1800, Change::RotationX, -0.2, false}, {1800, 2100, Change::RotationX, -0.1, false},
    {2100, 2400, Change::RotationY, 0.2, false},  {2400, 2900, Change::RotationX, 0.4, false},
    {2900, 3500, Change::RotationY, 0.4, false},
};

// Formed in double precision, kept in single precision at every step.
float Turned(float rotation, double step) {
    return static_cast<float>(static_cast<double>(rotation) + step);
}

void Apply(ViewState& view, const TourRow& row) {
    switch (row.change) {
        case Change::FieldOfViewUp:
            // The sum is rounded by CLng back to a whole field of view before clamping.
            view.fieldOfView = CLng(static_cast<double>(view.fieldOfView) + row.step);
            if (view.fieldOfView > kWidestView) {
                view.fieldOfView = kWidestView;
            }
            break;
        case Change::FieldOfViewDown:
            view.fieldOfView = CLng(static_cast<double>(view.fieldOfView) + row.step);
            if (view.fieldOfView < kNarrowestView) {
                view.fieldOfView = kNarrowestView;
            }
            break;
        case Change::RotationX:
            view.rotationX = Turned(view.rotationX, row.step);
            break;
        case Change::RotationY:
            view.rotationY = Turned(view.rotationY, row.step);
            break;
    }
}

}  // namespace

bool WatchActiveWindow(std::uint32_t& watched, std::uint32_t current) {
    // If the first reading is also 0, nothing is recorded and the next tick tries again.
    if (watched == 0) {
        watched = current;
        return false;
    }
    // Any change counts, a switch to no active window (0) as well.
    return current != watched;
}

void ApplyTourRows(ViewState& view, std::int16_t t, ControlsHost& host) {
    for (const TourRow& row : kTourTable) {
        if (t < row.first || t > row.last) {
            continue;
        }
        // Each matching row is applied and drawn at once, so a meeting tick draws twice.
        Apply(view, row);
        if (row.full) {
            host.FullRedraw();
        } else {
            host.QuickRedraw();
        }
    }
}

void TourTick(ViewState& view, std::uint32_t& watched, ControlsHost& host) {
    // Focus goes back to the drawing surface on every tick, before anything else.
    host.FocusDrawingSurface();
    view.tourTicks = static_cast<std::int16_t>(view.tourTicks + 1);
    const std::int16_t t = view.tourTicks;
    // The window check comes before the rows, so the tick that ends the program moves nothing.
    if (WatchActiveWindow(watched, host.ActiveWindow())) {
        host.EndAtOnce();
        return;
    }
    ApplyTourRows(view, t, host);
    // The wrap comes after the rows, so kTourLastTick itself is still applied.
    if (t >= kTourLastTick) {
        view.tourTicks = kTourWrapTick;
    }
}

}  // namespace viewer
