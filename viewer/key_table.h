// The key table: every key pressed in the viewer restarts the tour, and the
// keys of the table step the view, show and hide the help picture, switch
// the lighting and end the program.
#pragma once

#include <cstdint>

#include "common/view_state.h"
#include "viewer/controls_host.h"

namespace viewer {

// Virtual-key codes of the table.
inline constexpr std::int16_t kKeyEscape = 27;
inline constexpr std::int16_t kKeyPageUp = 33;
inline constexpr std::int16_t kKeyPageDown = 34;
inline constexpr std::int16_t kKeyEnd = 35;
inline constexpr std::int16_t kKeyHome = 36;
inline constexpr std::int16_t kKeyLeft = 37;
inline constexpr std::int16_t kKeyUp = 38;
inline constexpr std::int16_t kKeyRight = 39;
inline constexpr std::int16_t kKeyDown = 40;
inline constexpr std::int16_t kKeyF1 = 112;
inline constexpr std::int16_t kKeyF2 = 113;
inline constexpr std::int16_t kKeyF3 = 114;
inline constexpr std::int16_t kKeyF8 = 119;
inline constexpr std::int16_t kKeyF9 = 120;
inline constexpr std::int16_t kKeyF10 = 121;

// Bounds of the scale, as the single-precision values that are compared.
inline constexpr float kSmallestScale = 0.00321f;
inline constexpr float kLargestScale = 9.99999f;

// The help picture box: 650 x 290 pixels at the centre of the window.
inline constexpr double kHelpWidth = 650;
inline constexpr double kHelpHeight = 290;

// Handles one key of the viewer. `KeyCode` is only read.
void key_isle(ViewState& view, std::int16_t& KeyCode, ControlsHost& host);

}  // namespace viewer
