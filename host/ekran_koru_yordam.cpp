#include "host/ekran_koru_yordam.h"

#include <string_view>

#include "common/handle_parse.h"
#include "common/rounding.h"
#include "common/window_caption.h"
#include "host/frm_ayarlar.h"
#include "host/frm_onizleme.h"
#include "host/preview_hook.h"
#include "platform/app.h"
#include "platform/password_provider.h"
#include "platform/window_services.h"
#include "viewer/form1.h"

namespace EkranKoruYordam {

std::int16_t TwipsFactorX = 0;
std::int16_t TwipsFactorY = 0;
std::int32_t HostWindowHandle = 0;

namespace {

// The kind of password that the "/A" mode changes: the screen saver's.
constexpr const char* kPasswordKind = "SCRSAVE";

// The first two characters of the command line, upper-cased; "" counts as
// "/S". Only ASCII letters change case: the modes are ASCII, and a letter
// outside it cannot turn into one of them.
std::string Mode(std::string_view commandLine) {
    std::string mode(commandLine.substr(0, 2));
    for (char& c : mode) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return mode.empty() ? "/S" : mode;
}

}  // namespace

void Main() {
    TwipsFactorX = CInt(platform::Screen::TwipsPerPixelX());
    TwipsFactorY = CInt(platform::Screen::TwipsPerPixelY());

    const std::string& commandLine = platform::App::Command();
    std::string mode = Mode(commandLine);
    if (mode == "/C") {
        TheFrmAyarlar().Show();
    } else if (mode == "/S") {
        if (IsCaptionFree(WindowCaption)) {
            TheForm1().Show();
        }
    } else if (mode == "/P") {
        HostWindowHandle = ParseHandle(commandLine);
        platform::MarkHandleFromOutside(static_cast<platform::HWND>(HostWindowHandle));
        platform::Load(TheFrmOnizleme());  // never shown: its Load event places the panel
    } else if (mode == "/A") {
        ChangePassword();
    }
    // Any other mode starts nothing, and with no form loaded the program ends.
}

platform::BOOL IsCaptionFree(const std::string& title) {
    return platform::FindWindowA(nullptr, title.c_str()) == 0 ? -1 : 0;
}

void ChangePassword() {
    HostWindowHandle = ParseHandle(platform::App::Command());
    platform::MarkHandleFromOutside(static_cast<platform::HWND>(HostWindowHandle));
    LastResult = platform::PwdChangePasswordA(kPasswordKind,
                                              static_cast<platform::HWND>(HostWindowHandle), 0, 0);
}

}  // namespace EkranKoruYordam
