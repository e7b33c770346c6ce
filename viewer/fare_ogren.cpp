#include "viewer/fare_ogren.h"

#include "platform/types.h"
#include "platform/window_services.h"

namespace FareOgren {

namespace {
// Not the mouse-look position: this module keeps a point of its own.
platform::POINT gPoint;
}  // namespace

std::int32_t MouseX() {
    platform::GetCursorPos(&gPoint);
    return gPoint.x;
}

std::int32_t MouseY() {
    platform::GetCursorPos(&gPoint);
    return gPoint.y;
}

}  // namespace FareOgren
