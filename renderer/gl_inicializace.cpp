/*
 * Sets the pixel format of a device context, and ends the program through a message box when
 * set-up fails. SetupPixelFormat builds the request and stops in FatalError on index 0.
 * SetupPalette reads the chosen format back for SetupPaletteForFormat, which builds a grey palette
 * only for formats that need one.
 */
#include "renderer/gl_inicializace.h"

#include <cstddef>
#include <memory>
#include <string>

#include "common/product.h"
#include "common/rounding.h"
#include "platform/app.h"
#include "platform/palette.h"

namespace GLinicializace {

namespace {

// The status the program ends with after either box.
constexpr int kSetupFailedStatus = 1;

}  // namespace

platform::PIXELFORMATDESCRIPTOR PixelFormatRequest() {
    platform::PIXELFORMATDESCRIPTOR request{};
    request.nSize = sizeof(platform::PIXELFORMATDESCRIPTOR);
    request.nVersion = 2;
    request.dwFlags = platform::PFD_DOUBLEBUFFER | platform::PFD_SUPPORT_OPENGL;
    request.iPixelType = platform::PFD_TYPE_RGBA;
    request.cColorBits = 24;
    request.cDepthBits = 24;
    request.iLayerType = platform::PFD_MAIN_PLANE;
    return request;
}

std::int16_t HoldPixelFormatIndex(int index) {
    return CInt(static_cast<double>(index));
}

void SetupPixelFormat(platform::HDC hDC) {
    const platform::PIXELFORMATDESCRIPTOR request = PixelFormatRequest();
    const std::int16_t index = HoldPixelFormatIndex(platform::ChoosePixelFormat(hDC, &request));
    // Zero means no format matched. FatalError does not return, so SetPixelFormat only runs with a
    // non-zero index.
    if (index == 0) {
        FatalError("Could not retrieve pixel format!");
    }
    platform::SetPixelFormat(hDC, index, &request);
}

void FatalError(const std::string& cause) {
    platform::MsgBox("Fatal Error: " + cause, platform::MB_ICONSTOP,
                     "Fatal Error In " + platform::App::Title());
    platform::End(kSetupFailedStatus);
}

void SetupErrorNotice() {
    platform::MsgBox(
        std::string("Hata Oluştu - ") + SupportTelephone + " Telefona bildire bildirebilirsiniz?",
        platform::MB_OK, platform::App::Title());
    platform::End(kSetupFailedStatus);
}

void SetupPalette(platform::HDC hDC) {
    platform::PIXELFORMATDESCRIPTOR format{};
    const int index = platform::GetPixelFormat(hDC);
    // A zero return means the format could not be described, and the device context then gets no
    // palette.
    if (platform::DescribePixelFormat(hDC, index, sizeof(format), &format) == 0) {
        return;
    }
    SetupPaletteForFormat(hDC, format);
}

void SetupPaletteForFormat(platform::HDC hDC, const platform::PIXELFORMATDESCRIPTOR& format) {
    if ((format.dwFlags & platform::PFD_NEED_PALETTE) == 0) {
        return;
    }
    // 2 to the power of the colour bits, as far as the palette has room.
    const std::size_t entries =
        format.cColorBits >= 8 ? platform::kMaxPaletteEntries : std::size_t{1} << format.cColorBits;
    auto logical = std::make_unique<platform::LOGPALETTE>();
    logical->palVersion = platform::kPaletteVersion;
    logical->palNumEntries = static_cast<std::uint16_t>(entries);
    // Example: cColorBits 4 gives 16 entries with greys 0 to 15. At 8 bits or more there are
    // kMaxPaletteEntries entries, each grey being its index cut to 8 bits.
    for (std::size_t i = 0; i < entries; ++i) {
        const auto grey = static_cast<std::uint8_t>(i);
        logical->palPalEntry[i] = {grey, grey, grey, 0};
    }
    platform::HPALETTE palette = platform::CreatePalette(logical.get());
    // A palette that cannot be created is skipped. Otherwise it is selected, not forced to the
    // background, and realised.
    if (palette != nullptr) {
        platform::SelectPalette(hDC, palette, 0);
        platform::RealizePalette(hDC);
    }
}

}  // namespace GLinicializace
