#include "host/frm_onizleme.h"

#include <cstdint>

#include "common/product.h"
#include "common/window_caption.h"
#include "host/ekran_koru_yordam.h"
#include "host/preview_hook.h"
#include "platform/window_services.h"

namespace {

platform::FormSettings FrmOnizlemeSettings() {
    platform::FormSettings settings;
    settings.caption = WindowCaption;
    settings.borderStyle = 0;
    settings.maxButton = false;
    settings.minButton = false;
    settings.backColor = platform::kBlack;
    settings.showInTaskbar = false;
    settings.clientWidth = 2400;  // twips; the form is never shown
    settings.clientHeight = 1800;
    return settings;
}

platform::PictureBoxSettings Picture1Settings() {
    platform::PictureBoxSettings settings;
    // Place and size are set by the Load event.
    settings.width = 2400;
    settings.height = 1800;
    settings.border = false;
    settings.backColor = platform::kBlack;
    return settings;
}

struct LabelElement {
    const char* caption;
    double left, top;  // twips
    platform::Color colour;
    double points;
    bool bold;
    bool italic;
    bool onForm;
};

// Label1(0) to Label1(5). Element 2 is empty and lies on the form, outside
// the panel, so it never shows.
const LabelElement kLabel1[] = {
    {TitlePhraseFirstHalf, 480, 0, platform::kWhite, 14.25, false, false, false},
    {TitlePhraseSecondHalf, 480, 240, platform::kWhite, 14.25, false, false, false},
    {"", 0, 0, platform::kWhite, 14.25, true, true, true},
    {"Ekran Koruyucu", 480, 720, platform::kWhite, 9.75, false, false, false},
    {PublisherWebAddress, 240, 1320, platform::kRed, 14.25, true, false, false},
    {"( Ver.1.0.0.3 )", 600, 960, platform::kWhite, 9.75, false, false, false},
};

}  // namespace

FrmOnizleme::FrmOnizleme()
    : Form(FrmOnizlemeSettings()), Timer1(*this, 400, true), Picture1(*this, Picture1Settings()) {
    for (const LabelElement& element : kLabel1) {
        platform::LabelSettings settings;
        settings.caption = element.caption;
        settings.left = element.left;
        settings.top = element.top;
        settings.autoSize = !element.onForm;
        settings.transparent = true;
        settings.foreColor = element.colour;
        settings.fontName = "Times New Roman";
        settings.fontSize = element.points;
        settings.bold = element.bold;
        settings.italic = element.italic;
        platform::Container& container =
            element.onForm ? static_cast<platform::Container&>(*this) : Picture1;
        label1_.push_back(std::make_unique<platform::Label>(container, settings));
    }
    Timer1.Tick = [this] { Timer1_Timer(); };
}

void FrmOnizleme::Form_Load() {
    using namespace EkranKoruYordam;
    const auto host = static_cast<platform::HWND>(HostWindowHandle);
    // Hooked first, then sized while still in this hidden form, and only then
    // moved into the host's window. No result is looked at.
    HookPreview(Picture1.hWnd());
    LastResult = platform::GetClientRect(host, &HostClientRect);
    // Both products fit in 32 bits: a window side is below 2^16 pixels.
    const std::int32_t width = (HostClientRect.right - HostClientRect.left) * TwipsFactorX;
    const std::int32_t height = (HostClientRect.bottom - HostClientRect.top) * TwipsFactorY;
    Picture1.Move(0, 0, width, height);
    LastResult = static_cast<std::int32_t>(platform::SetParent(Picture1.hWnd(), host));
    PanelParented = -1;
}

void FrmOnizleme::Form_Unload(int& cancel) {
    (void)cancel;
    EkranKoruYordam::UnhookPreview(Picture1.hWnd());
}

void FrmOnizleme::Timer1_Timer() {
    using namespace EkranKoruYordam;
    const platform::BOOL hostExists =
        platform::IsWindow(static_cast<platform::HWND>(HostWindowHandle));
    if (hostExists == 0 || PanelParented == 0) {
        platform::Unload(*this);
    }
}

FrmOnizleme& TheFrmOnizleme() {
    static FrmOnizleme form;
    return form;
}
