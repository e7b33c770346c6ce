// The pictures, assembled into the program's read-only data from the JPEG
// files next to this source, so that no file is read at run time.
#include "assets/embedded.h"

#include <cstddef>
#include <cstdint>

#ifndef QUINDRAL_ASSET_DIR
#error "QUINDRAL_ASSET_DIR must name the folder that holds the pictures"
#endif

// Each picture becomes the bytes between two hidden symbols, NAME_start and
// NAME_end, in .rodata.
// clang-format off
#define QUINDRAL_EMBED(name, file)                                                        \
    asm(".pushsection .rodata, \"a\", %progbits\n"                                        \
        ".balign 16\n"                                                                    \
        ".globl " #name "_start\n"                                                        \
        ".hidden " #name "_start\n"                                                       \
        ".type " #name "_start, %object\n"                                                \
        #name "_start:\n"                                                                 \
        ".incbin \"" QUINDRAL_ASSET_DIR "/" file "\"\n"                                   \
        ".globl " #name "_end\n"                                                          \
        ".hidden " #name "_end\n"                                                         \
        ".type " #name "_end, %object\n"                                                  \
        #name "_end:\n"                                                                   \
        ".size " #name "_start, " #name "_end - " #name "_start\n"                        \
        ".popsection\n");                                                                 \
    extern "C" __attribute__((visibility("hidden"))) const std::uint8_t name##_start[];   \
    extern "C" __attribute__((visibility("hidden"))) const std::uint8_t name##_end[]
// clang-format on

QUINDRAL_EMBED(quindral_panorama_2048, "panorama-2048.jpg");
QUINDRAL_EMBED(quindral_panorama_1024, "panorama-1024.jpg");
QUINDRAL_EMBED(quindral_notice_medium, "notice-medium.jpg");
QUINDRAL_EMBED(quindral_notice_low, "notice-low.jpg");
QUINDRAL_EMBED(quindral_help, "help.jpg");
QUINDRAL_EMBED(quindral_icon, "icon.jpg");

namespace assets {

namespace {

// The two symbols are distinct objects to the compiler, so their distance is
// taken as addresses rather than by pointer subtraction.
std::span<const std::uint8_t> Between(const std::uint8_t* start, const std::uint8_t* end) {
    return {start, static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(end) -
                                            reinterpret_cast<std::uintptr_t>(start))};
}

}  // namespace

std::span<const std::uint8_t> PanoramaLarge() {
    return Between(quindral_panorama_2048_start, quindral_panorama_2048_end);
}

std::span<const std::uint8_t> PanoramaSmall() {
    return Between(quindral_panorama_1024_start, quindral_panorama_1024_end);
}

std::span<const std::uint8_t> MediumQualityNotice() {
    return Between(quindral_notice_medium_start, quindral_notice_medium_end);
}

std::span<const std::uint8_t> LowQualityNotice() {
    return Between(quindral_notice_low_start, quindral_notice_low_end);
}

std::span<const std::uint8_t> HelpPicture() {
    return Between(quindral_help_start, quindral_help_end);
}

std::span<const std::uint8_t> Icon() {
    return Between(quindral_icon_start, quindral_icon_end);
}

}  // namespace assets
