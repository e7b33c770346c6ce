// The preview panel's hook in the test's own process: what reaches the
// panel's own procedure through PreviewWndProc, the close request that takes
// the panel back, and the unhook.
// Google Test first: X11's macros (None, Bool, Status) clash with its names.
#include <gtest/gtest.h>

#include <memory>

#include "host/ekran_koru_yordam.h"
#include "host/frm_onizleme.h"
#include "host/preview_hook.h"
#include "platform/window_services.h"
#include "tests/platform/layer_fixture.h"
#include "tests/support/probe.h"
#include "tests/support/process.h"

namespace {

using platform::HWND;
using platform::LONG;

// Stands in for the panel's own procedure and records the last message.
struct Received {
    int count = 0;
    HWND hwnd = 0;
    platform::UINT msg = 0;
    platform::WPARAM wParam = 0;
    platform::LPARAM lParam = 0;
};
Received gReceived;

platform::LRESULT RecordingProc(HWND hwnd, platform::UINT msg, platform::WPARAM wParam,
                                platform::LPARAM lParam) {
    gReceived = {gReceived.count + 1, hwnd, msg, wParam, lParam};
    return -123456;
}

// The procedure in a window's slot, read by replacing it and putting it back.
LONG ProcedureOf(HWND window) {
    LONG procedure = platform::SetWindowLongA(window, platform::GWL_WNDPROC, 1);
    platform::SetWindowLongA(window, platform::GWL_WNDPROC, procedure);
    return procedure;
}

class PreviewHookTest : public layertest::LayerTest {};

TEST_F(PreviewHookTest, PassesMessagesOnTakesThePanelBackOnCloseAndUnhooks) {
    namespace host = EkranKoruYordam;
    std::unique_ptr<testsupport::Process> hostProcess;
    HWND hostWindow =
        static_cast<HWND>(layertest::StartTitledWindow(hostProcess, "preview host", true));
    host::HostWindowHandle = static_cast<std::int32_t>(hostWindow);
    host::TwipsFactorX = 15;
    host::TwipsFactorY = 15;

    FrmOnizleme& form = TheFrmOnizleme();
    platform::Load(form);
    const HWND panel = form.Picture1.hWnd();
    const HWND formWindow = form.hWnd();
    const LONG panelOwn = host::KeptWindowProcedure;
    ASSERT_NE(panelOwn, 0);
    const LONG formOwn = ProcedureOf(formWindow);
    EXPECT_EQ(ProcedureOf(panel), platform::AddressOf(host::PreviewWndProc));
    EXPECT_EQ(host::PanelParented, -1);
    EXPECT_EQ(host::HostClientRect.right, 200);  // titled_window is 200 x 120
    EXPECT_EQ(host::HostClientRect.bottom, 120);
    EXPECT_EQ(testsupport::ParentOf(Probe(), panel), hostWindow);

    // Every message but WM_CLOSE reaches the kept procedure unchanged, and
    // its result comes back unchanged.
    host::KeptWindowProcedure = platform::AddressOf(RecordingProc);
    for (platform::UINT msg : {platform::WM_PAINT, platform::WM_MOUSEMOVE, platform::WM_DESTROY,
                               platform::UINT{0xC123}}) {
        SCOPED_TRACE(msg);
        gReceived = {};
        EXPECT_EQ(platform::SendMessageA(panel, msg, 0xFEDCBA98u, -77), -123456);
        EXPECT_EQ(gReceived.count, 1);
        EXPECT_EQ(gReceived.hwnd, panel);
        EXPECT_EQ(gReceived.msg, msg);
        EXPECT_EQ(gReceived.wParam, 0xFEDCBA98u);
        EXPECT_EQ(gReceived.lParam, -77);
    }

    // WM_CLOSE goes no further: answered with 0, the panel back in the form.
    gReceived = {};
    EXPECT_EQ(platform::SendMessageA(panel, platform::WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(gReceived.count, 0);
    EXPECT_EQ(host::PanelParented, 0);
    EXPECT_EQ(testsupport::ParentOf(Probe(), panel), formWindow);
    EXPECT_TRUE(platform::IsWindow(panel));

    // With no kept procedure nothing is passed on at all.
    host::KeptWindowProcedure = 0;
    EXPECT_EQ(platform::SendMessageA(panel, platform::WM_PAINT, 1, 2), 0);
    EXPECT_EQ(gReceived.count, 0);

    // The Unload event gives the panel back its own procedure and leaves the
    // form's alone; a second unhook changes nothing.
    host::KeptWindowProcedure = panelOwn;
    int cancel = 0;
    form.Form_Unload(cancel);
    EXPECT_EQ(cancel, 0);
    EXPECT_EQ(host::KeptWindowProcedure, 0);
    EXPECT_EQ(ProcedureOf(panel), panelOwn);
    EXPECT_EQ(ProcedureOf(formWindow), formOwn);
    host::UnhookPreview(panel);
    EXPECT_EQ(ProcedureOf(panel), panelOwn);

    platform::Unload(form);
    EXPECT_FALSE(form.Loaded());
}

}  // namespace
