// The scripted tour: the Timer event of the viewer's tick timer. While nobody
// touches the viewer it waits 249 ticks, zooms in and out once, then pans the
// view about the x and y axes for ever; every key and mouse move restart it.
#pragma once

#include <cstdint>

#include "common/view_state.h"
#include "viewer/controls_host.h"

namespace viewer {

// The tick counter goes back to this after the tick that reaches kTourLastTick.
inline constexpr std::int16_t kTourWrapTick = 300;
inline constexpr std::int16_t kTourLastTick = 3500;

// The active window as the tour first saw it; 0 until a tick reads a
// non-zero one, and never changed after.
extern std::uint32_t WatchedWindow;

// The active-window watch of one tick. Stores `current` while nothing is
// watched yet (a 0 reading stores nothing new); afterwards true when
// `current` differs from the watched window, which ends the program.
bool WatchActiveWindow(std::uint32_t& watched, std::uint32_t current);

// Applies, in table order, every row of the tour table whose range holds the
// count `t`, each with its own redraw.
void ApplyTourRows(ViewState& view, std::int16_t t, ControlsHost& host);

// One tick: focus to the drawing surface, count, watch the active window
// (ending the program at once when it changed), the tour's rows, the wrap.
void TourTick(ViewState& view, std::uint32_t& watched, ControlsHost& host);

}  // namespace viewer
