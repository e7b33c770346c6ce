#include "viewer/wheel_zoom.h"

#include <exception>

#include "platform/window_services.h"

namespace viewer {

namespace {

constexpr std::int32_t kWheelStep = 4;

WheelTarget* gWheelTarget = nullptr;

}  // namespace

void scroll_move(ViewState& view, std::int32_t& wParam, ControlsHost& host) {
    if (wParam < 0) {
        view.fieldOfView += kWheelStep;
        if (view.fieldOfView > kWidestView) {
            view.fieldOfView = kWidestView;
        }
    } else {
        view.fieldOfView -= kWheelStep;
        if (view.fieldOfView < kNarrowestView) {
            view.fieldOfView = kNarrowestView;
        }
    }
    host.FullRedraw();
}

void SetWheelTarget(WheelTarget* target) {
    gWheelTarget = target;
}

}  // namespace viewer

namespace GLinicializace {

platform::LONG WheelPrevProc = 0;

void HookWheel(const platform::HWND& hWnd) {
    WheelPrevProc =
        platform::SetWindowLongA(hWnd, platform::GWL_WNDPROC, platform::AddressOf(WheelWndProc));
}

void UnhookWheel(const platform::HWND& hWnd) {
    platform::SetWindowLongA(hWnd, platform::GWL_WNDPROC, WheelPrevProc);
}

platform::LRESULT WheelWndProc(platform::HWND hwnd, platform::UINT msg, platform::WPARAM wParam,
                               platform::LPARAM lParam) {
    if (msg == platform::WM_MOUSEWHEEL) {
        try {
            // Only the sign of the delta in the high half counts: the word
            // taken as a signed 32-bit number has that sign.
            auto copy = static_cast<std::int32_t>(wParam);
            if (viewer::gWheelTarget != nullptr) {
                viewer::gWheelTarget->scroll_move(copy);
            }
        } catch (const std::exception&) {
            // A failed zoom never keeps the message from the kept procedure.
        }
    }
    try {
        return platform::CallWindowProcA(WheelPrevProc, hwnd, msg, wParam, lParam);
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace GLinicializace
