// Module Fare: the cursor position that mouse look works on, and the cursor
// calls around it.
#pragma once

#include <cstdint>

#include "common/mouse_pos.h"

namespace Fare {

// (0, 0) at start; refreshed at the end of every mouse-look step.
extern MousePoint MousePos;

// MousePos becomes the cursor's position; a failed read leaves it as it was.
void ReadMouse();

// Puts the cursor at screen pixel (x, y). Nothing calls it.
void MoveMouse(std::int32_t x, std::int32_t y);

}  // namespace Fare
