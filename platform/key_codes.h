// Virtual-key codes: the numbers by which KeyDown and the key messages name
// a key. The layer's key table gives them to X key presses; the viewer's key
// table reads them. No X11 type appears here.
#pragma once

namespace platform {

inline constexpr int VK_RETURN = 13;
inline constexpr int VK_SHIFT = 16;
inline constexpr int VK_CONTROL = 17;
inline constexpr int VK_MENU = 18;  // Alt
inline constexpr int VK_ESCAPE = 27;
inline constexpr int VK_SPACE = 32;
inline constexpr int VK_PRIOR = 33;  // Page Up
inline constexpr int VK_NEXT = 34;   // Page Down
inline constexpr int VK_END = 35;
inline constexpr int VK_HOME = 36;
inline constexpr int VK_LEFT = 37;
inline constexpr int VK_UP = 38;
inline constexpr int VK_RIGHT = 39;
inline constexpr int VK_DOWN = 40;
// The function keys F1 to F24 have consecutive codes from VK_F1.
inline constexpr int VK_F1 = 112;
inline constexpr int VK_F2 = VK_F1 + 1;
inline constexpr int VK_F3 = VK_F1 + 2;
inline constexpr int VK_F8 = VK_F1 + 7;
inline constexpr int VK_F9 = VK_F1 + 8;
inline constexpr int VK_F10 = VK_F1 + 9;

}  // namespace platform
