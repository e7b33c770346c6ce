// The sphere's vertices, worked out in double precision and stored as the
// single-precision values that go to OpenGL.
#include "renderer/sphere_geometry.h"

#include <cmath>

namespace renderer {

namespace {

// The sphere's own constants. pi is this 15-digit decimal, not the full
// double-precision value of pi: the vertices follow from exactly this value.
constexpr double kPi = 3.14159265358979;
constexpr int kSteps = 64;  // steps once around the vertical axis
constexpr double kRadius = 80;
constexpr double kCentre[3] = {0, 0, 0};
constexpr double kOutputFactor = 100;  // applied as each vertex is sent

// The bands run while j <= n/2 - 2 pi/n (31.90...): j = 0..31, and the band
// j = 32 never comes.
constexpr int CountBands() {
    const double twoPi = 2 * kPi;
    int bands = 0;
    for (int j = 0; j <= kSteps / 2 - twoPi / kSteps; ++j) {
        ++bands;
    }
    return bands;
}
static_assert(CountBands() == kSphereBands);
static_assert(kSteps + 1 == kSpherePairs);

// Cosine and sine of one angle, each worked out once per build.
struct Turn {
    double cos;
    double sin;
};

Turn MakeTurn(double angle) {
    return {std::cos(angle), std::sin(angle)};
}

// e = (cos lat cos lon, sin lat, cos lat sin lon); p = centre + r e; sent as 100 p.
SphereVertex MakeVertex(Turn latitude, Turn longitude, double s, double t) {
    const double e[3] = {latitude.cos * longitude.cos, latitude.sin, latitude.cos * longitude.sin};
    SphereVertex v;
    v.s = static_cast<float>(s);
    v.t = static_cast<float>(t);
    v.x = static_cast<float>((kCentre[0] + kRadius * e[0]) * kOutputFactor);
    v.y = static_cast<float>((kCentre[1] + kRadius * e[1]) * kOutputFactor);
    v.z = static_cast<float>((kCentre[2] + kRadius * e[2]) * kOutputFactor);
    return v;
}

}  // namespace

void BuildSphere(SphereGeometry& sphere) {
    const double twoPi = 2 * kPi;
    const double halfPi = kPi / 2;
    std::array<Turn, kSteps + 1> longitudes;
    for (int i = 0; i <= kSteps; ++i) {
        longitudes[i] = MakeTurn((i * twoPi) / kSteps);
    }
    for (int j = 0; j < kSphereBands; ++j) {
        const Turn lower = MakeTurn((j * twoPi) / kSteps - halfPi);
        const Turn upper = MakeTurn(((j + 1) * twoPi) / kSteps - halfPi);
        const double tLower = 2.0 * j / kSteps;
        const double tUpper = 2.0 * (j + 1) / kSteps;
        SphereBand& band = sphere[j];
        for (int i = 0; i <= kSteps; ++i) {
            const double s = static_cast<double>(i) / kSteps;
            band[2 * i] = MakeVertex(upper, longitudes[i], s, tUpper);
            band[2 * i + 1] = MakeVertex(lower, longitudes[i], s, tLower);
        }
    }
}

}  // namespace renderer
