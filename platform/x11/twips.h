// Twips per screen pixel as a whole number: the screen's logical DPI is the
// one that divides 1440 exactly, nearest to the measured DPI.
#pragma once

namespace platform {

// 1440 / measuredDpi rounded to the nearest whole number, a half going to
// the even one; within 1..1440. A DPI that is not a positive finite number
// counts as 96.
int TwipsPerPixelFor(double measuredDpi);

}  // namespace platform
