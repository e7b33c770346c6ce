// Handles, messages and codes of the window-system layer.
//
// The program above this folder speaks in window handles, window procedures,
// messages and virtual-key codes; this header gives them their values. No X11
// type appears here.
#pragma once

#include <cstdint>

#include "platform/key_codes.h"

namespace platform {

using BOOL = std::int32_t;     // -1 or 1 for true by convention of the caller, 0 for false
using LONG = std::int32_t;     // SetWindowLongA's value: a registered window procedure
using UINT = std::uint32_t;    // message number
using WPARAM = std::uint32_t;  // message word parameter
using LPARAM = std::int32_t;   // message long parameter
using LRESULT = std::int32_t;  // window procedure result

// A window handle is the X window id; every id fits in 32 bits.
using HWND = std::uint32_t;

// A device-context handle: the layer's drawing handle of one window, the same
// value at every read for the life of that window.
struct DeviceContext;
using HDC = DeviceContext*;

// A window procedure. SetWindowLongA does not take its address but the
// non-zero value that AddressOf registers for it (window_services.h).
using WNDPROC = LRESULT (*)(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

struct RECT {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

struct POINT {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// SetWindowLongA index of the window procedure slot.
inline constexpr int GWL_WNDPROC = -4;

// Messages that the layer delivers to window procedures.
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_SIZE = 0x0005;      // lParam: width | height << 16
inline constexpr UINT WM_ACTIVATE = 0x0006;  // wParam: 1 active, 0 inactive (top-level forms)
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_KEYDOWN = 0x0100;  // wParam: virtual-key code
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;  // wParam: key state; lParam: x | y << 16
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;  // wParam: delta << 16 | key state

// Key-state flags in the low half of WM_MOUSEMOVE and WM_MOUSEWHEEL's wParam.
inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_RBUTTON = 0x0002;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;
inline constexpr WPARAM MK_MBUTTON = 0x0010;

// One notch of the wheel.
inline constexpr int WHEEL_DELTA = 120;

// SetWindowPos.
inline constexpr HWND HWND_TOPMOST = 0xFFFFFFFFu;  // (HWND)-1
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;

// Message-box styles.
inline constexpr int MB_OK = 0;
inline constexpr int MB_ICONSTOP = 16;  // the critical (stop) icon
inline constexpr int IDOK = 1;

}  // namespace platform
