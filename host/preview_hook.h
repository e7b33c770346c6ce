// The preview panel's share of the host's module state, and the hook that
// answers a close request to the panel by taking it back into its hidden form.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace EkranKoruYordam {

// -1 once the Load event has moved the panel into the host's window, 0 when
// a close request has taken it back.
extern platform::BOOL PanelParented;
// The host window's client area in pixels, as the Load event read it.
extern platform::RECT HostClientRect;
// The panel's own window procedure while the hook is in place; 0 for none.
extern platform::LONG KeptWindowProcedure;
// The result of the last platform call whose result the host stores; nothing
// reads it.
extern std::int32_t LastResult;

// Puts PreviewWndProc on the panel `hWnd` and keeps the procedure it replaced.
void HookPreview(const platform::HWND& hWnd);
// Gives `hWnd` back the kept procedure, once.
void UnhookPreview(const platform::HWND& hWnd);
// The panel's window procedure while it lies in the host's window.
platform::LRESULT PreviewWndProc(platform::HWND hWnd, platform::UINT msg, platform::WPARAM wParam,
                                 platform::LPARAM lParam);

}  // namespace EkranKoruYordam
