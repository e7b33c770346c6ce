// Mouse look: every mouse move turns the view by the cursor's travel, one
// degree for every 8 pixels, and puts the cursor back in the window's centre
// when it comes near an edge. The step works on the shared cursor position
// that the step before it read, so it runs one event behind the cursor.
#pragma once

#include <cstdint>

#include "common/mouse_pos.h"
#include "common/view_state.h"
#include "viewer/controls_host.h"

namespace viewer {

// Left and top margins are 5 pixels; right and bottom ones 4 (the tests are
// X < 5 and X > width - 5).
inline constexpr std::int32_t kEdgeMargin = 5;

// One mouse-look step on the position (X, Y), which the callers pass as the
// shared cursor position: turn, recentre near an edge, keep the last
// position, quick redraw, read the cursor.
void opengl_hareket(ViewState& view, std::int32_t& X, std::int32_t& Y, ControlsHost& host);

// The MouseMove event of the viewer's picture boxes: a step on `mousePos`,
// whose errors end the step and are ignored, then the tour starts again.
void MouseMoveEvent(ViewState& view, MousePoint& mousePos, ControlsHost& host);

}  // namespace viewer
