/*
 * Both calls forward to the platform's ShowCursor display counter, one step each.
 */
#include "viewer/fare_goster_gizle.h"

#include "platform/window_services.h"

namespace FareGosterGizle {

void HideMouse() {
    platform::ShowCursor(0);
}

void ShowMouse() {
    // -1 is nonzero, so it counts as true and raises the count.
    platform::ShowCursor(-1);
}

}  // namespace FareGosterGizle
