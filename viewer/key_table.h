// The key table: every key pressed in the viewer restarts the tour, and the
// keys of the table step the view, show and hide the help picture, switch
// the lighting and end the program.
#pragma once

#include <cstdint>

#include "common/view_state.h"
#include "platform/key_codes.h"
#include "viewer/controls_host.h"

namespace viewer {

// Virtual-key codes of the table, as the 16-bit key code of KeyDown.
inline constexpr std::int16_t kKeyEscape = platform::VK_ESCAPE;
inline constexpr std::int16_t kKeyPageUp = platform::VK_PRIOR;
inline constexpr std::int16_t kKeyPageDown = platform::VK_NEXT;
inline constexpr std::int16_t kKeyEnd = platform::VK_END;
inline constexpr std::int16_t kKeyHome = platform::VK_HOME;
inline constexpr std::int16_t kKeyLeft = platform::VK_LEFT;
inline constexpr std::int16_t kKeyUp = platform::VK_UP;
inline constexpr std::int16_t kKeyRight = platform::VK_RIGHT;
inline constexpr std::int16_t kKeyDown = platform::VK_DOWN;
inline constexpr std::int16_t kKeyF1 = platform::VK_F1;
inline constexpr std::int16_t kKeyF2 = platform::VK_F2;
inline constexpr std::int16_t kKeyF3 = platform::VK_F3;
inline constexpr std::int16_t kKeyF8 = platform::VK_F8;
inline constexpr std::int16_t kKeyF9 = platform::VK_F9;
inline constexpr std::int16_t kKeyF10 = platform::VK_F10;

// Bounds of the scale, as the single-precision values that are compared.
inline constexpr float kSmallestScale = 0.00321f;
inline constexpr float kLargestScale = 9.99999f;

// The help picture box: 650 x 290 pixels at the centre of the window.
inline constexpr double kHelpWidth = 650;
inline constexpr double kHelpHeight = 290;

// Handles one key of the viewer. `KeyCode` is only read.
void key_isle(ViewState& view, std::int16_t& KeyCode, ControlsHost& host);

}  // namespace viewer
