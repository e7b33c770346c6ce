#include "host/preview_hook.h"

#include "host/frm_onizleme.h"
#include "platform/window_services.h"

namespace EkranKoruYordam {

platform::BOOL PanelParented = 0;
platform::RECT HostClientRect{};
platform::LONG KeptWindowProcedure = 0;
std::int32_t LastResult = 0;

void HookPreview(const platform::HWND& hWnd) {
    KeptWindowProcedure =
        platform::SetWindowLongA(hWnd, platform::GWL_WNDPROC, platform::AddressOf(PreviewWndProc));
}

void UnhookPreview(const platform::HWND& hWnd) {
    if (KeptWindowProcedure == 0) {
        return;
    }
    // On a panel that went with the host's window this changes nothing.
    platform::SetWindowLongA(hWnd, platform::GWL_WNDPROC, KeptWindowProcedure);
    KeptWindowProcedure = 0;
}

platform::LRESULT PreviewWndProc(platform::HWND hWnd, platform::UINT msg, platform::WPARAM wParam,
                                 platform::LPARAM lParam) {
    if (KeptWindowProcedure == 0) {
        return 0;
    }
    if (msg != platform::WM_CLOSE) {
        return platform::CallWindowProcA(KeptWindowProcedure, hWnd, msg, wParam, lParam);
    }
    // The host asks the panel to close: take it back into the hidden form
    // instead, and let the watch end the program at its next tick.
    FrmOnizleme& form = TheFrmOnizleme();
    LastResult = static_cast<std::int32_t>(platform::SetParent(form.Picture1.hWnd(), form.hWnd()));
    PanelParented = 0;
    return 0;
}

}  // namespace EkranKoruYordam
