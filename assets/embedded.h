// The pictures built into the program, as stored JPEG bytes.
#pragma once

#include <cstdint>
#include <span>

namespace assets {

// The panorama, equirectangular and squeezed to a square.
std::span<const std::uint8_t> PanoramaLarge();  // 2048 x 2048
std::span<const std::uint8_t> PanoramaSmall();  // 1024 x 1024

// The 610 x 80 notices that say in which quality the viewer runs.
std::span<const std::uint8_t> MediumQualityNotice();
std::span<const std::uint8_t> LowQualityNotice();

// The 650 x 286 chart of the viewer's keys.
std::span<const std::uint8_t> HelpPicture();

// The 48 x 48 program icon.
std::span<const std::uint8_t> Icon();

}  // namespace assets
