// The cursor position that mouse look works on, in screen pixels.
#pragma once

#include <cstdint>

struct MousePoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};
