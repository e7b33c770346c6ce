// The whole-number twips-per-pixel factor.
#include "platform/x11/twips.h"

#include <algorithm>
#include <cmath>

namespace platform {

int TwipsPerPixelFor(double measuredDpi) {
    if (!std::isfinite(measuredDpi) || measuredDpi <= 0) {
        measuredDpi = 96;
    }
    // Clamped first, so that the conversion to int cannot overflow.
    const double twips = std::clamp(1440.0 / measuredDpi, 1.0, 1440.0);
    const double below = std::floor(twips);
    const double fraction = twips - below;  // exact: twips is far below 2^52
    int factor = static_cast<int>(below);
    if (fraction > 0.5 || (fraction == 0.5 && factor % 2 != 0)) {
        ++factor;
    }
    return factor;
}

}  // namespace platform
