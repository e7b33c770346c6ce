/*
 * Keeps the cursor position that mouse look shares and refreshes it from the platform's cursor
 * query. MoveMouse only forwards a screen pixel to the platform.
 */
#include "viewer/fare.h"

#include "platform/types.h"
#include "platform/window_services.h"

namespace Fare {

MousePoint MousePos;

void ReadMouse() {
    // The point starts from the stored position and is copied back in full, whatever the query
    // wrote.
    platform::POINT point{MousePos.x, MousePos.y};
    platform::GetCursorPos(&point);
    MousePos.x = point.x;
    MousePos.y = point.y;
}

void MoveMouse(std::int32_t x, std::int32_t y) {
    platform::SetCursorPos(x, y);
}

}  // namespace Fare
