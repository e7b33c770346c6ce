// Module FareGosterGizle: hides and shows the cursor by one step of its
// display count. Nothing calls them.
#pragma once

namespace FareGosterGizle {

void HideMouse();
void ShowMouse();

}  // namespace FareGosterGizle
