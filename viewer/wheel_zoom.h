// Wheel zoom: a replaced window procedure on the drawing surface hands every
// wheel message to the zoom step, then passes every message on to the
// procedure it replaced. One message is one step of 4 degrees, whatever the
// size of its delta.
#pragma once

#include <cstdint>

#include "common/view_state.h"
#include "platform/types.h"
#include "viewer/controls_host.h"

namespace viewer {

// Field of view + 4 for a turn toward the user (a negative wParam), else - 4,
// held within 60..120; then a full redraw, also at a bound.
void scroll_move(ViewState& view, std::int32_t& wParam, ControlsHost& host);

// What the wheel's window procedure zooms: the viewer window.
class WheelTarget {
public:
    virtual ~WheelTarget() = default;
    virtual void scroll_move(std::int32_t& wParam) = 0;
};

// Sets the window that wheel messages zoom; nullptr zooms nothing.
void SetWheelTarget(WheelTarget* target);

}  // namespace viewer

namespace GLinicializace {

// The procedure that HookWheel replaced; 0 until it runs.
extern platform::LONG WheelPrevProc;

// Puts WheelWndProc in place of the window's procedure and keeps the old one.
void HookWheel(const platform::HWND& hWnd);
// Puts the kept procedure back. Only after HookWheel.
void UnhookWheel(const platform::HWND& hWnd);

// Zooms on WM_MOUSEWHEEL, then hands every message to the kept procedure and
// returns its result (0 when that call fails).
platform::LRESULT WheelWndProc(platform::HWND hwnd, platform::UINT msg, platform::WPARAM wParam,
                               platform::LPARAM lParam);

}  // namespace GLinicializace
