// The sphere's vertices against values worked out here from their angles in
// degrees: latitude -90 + 5.625 j for band j's lower edge, longitude 5.625 i
// from the +x axis towards +z, radius 8000.
#include "renderer/sphere_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

namespace {

using renderer::SphereGeometry;
using renderer::SphereVertex;

// One float step at 8000 is 0.00049; the vertices are rounded once to float.
constexpr float kPositionTolerance = 6e-4f;
constexpr double kStepDegrees = 360.0 / 64;
constexpr double kR = 8000;

double Cos(double degrees) {
    return std::cos(degrees * std::numbers::pi / 180);
}
double Sin(double degrees) {
    return std::sin(degrees * std::numbers::pi / 180);
}

const SphereGeometry& Sphere() {
    static const std::unique_ptr<SphereGeometry> sphere = [] {
        auto built = std::make_unique<SphereGeometry>();
        renderer::BuildSphere(*built);
        return built;
    }();
    return *sphere;
}

// Vertex of meridian i in band j: the upper one or the lower one of the pair.
const SphereVertex& At(int j, int i, bool upper) {
    return Sphere()[j][2 * i + (upper ? 0 : 1)];
}

struct Expected {
    const char* name;
    int band;
    int meridian;
    bool upper;
    float s;
    float t;
    double x;
    double y;
    double z;
};

TEST(SphereGeometry, ListedVerticesMatchTheirAngles) {
    const double c = Cos(84.375);
    const double s = Sin(84.375);
    const Expected cases[] = {
        {"first pair, upper", 0, 0, true, 0, 0.03125f, kR * c, -kR * s, 0},
        {"first pair, lower pole", 0, 0, false, 0, 0, 0, -kR, 0},
        {"band 0, +z side", 0, 16, true, 0.25f, 0.03125f, 0, -kR * s, kR * c},
        {"band 0, -x side", 0, 32, true, 0.5f, 0.03125f, -kR * c, -kR * s, 0},
        {"band 0, -z side", 0, 48, true, 0.75f, 0.03125f, 0, -kR * s, -kR * c},
        {"band 0, seam back on +x", 0, 64, true, 1, 0.03125f, kR * c, -kR * s, 0},
        {"equator, top of band 15", 15, 0, true, 0, 0.5f, kR, 0, 0},
        {"equator, bottom of band 16", 16, 0, false, 0, 0.5f, kR, 0, 0},
        {"equator, +z side", 15, 16, true, 0.25f, 0.5f, 0, 0, kR},
        {"equator, -x side", 16, 32, false, 0.5f, 0.5f, -kR, 0, 0},
        {"band 31, upper pole", 31, 0, true, 0, 1, 0, kR, 0},
        {"band 31, upper pole at i = 40", 31, 40, true, 0.625f, 1, 0, kR, 0},
        {"band 31, lower edge", 31, 0, false, 0, 0.96875f, kR * c, kR * s, 0},
        {"band 31, lower edge, -x side", 31, 32, false, 0.5f, 0.96875f, -kR * c, kR * s, 0},
        {"band 20, lower edge at 45 degrees", 20, 8, false, 0.125f, 0.625f,
         kR * Cos(22.5) * Cos(45), kR * Sin(22.5), kR * Cos(22.5) * Sin(45)},
    };
    for (const Expected& e : cases) {
        SCOPED_TRACE(e.name);
        const SphereVertex& v = At(e.band, e.meridian, e.upper);
        EXPECT_EQ(v.s, e.s);
        EXPECT_EQ(v.t, e.t);
        EXPECT_NEAR(v.x, e.x, kPositionTolerance);
        EXPECT_NEAR(v.y, e.y, kPositionTolerance);
        EXPECT_NEAR(v.z, e.z, kPositionTolerance);
    }
}

// Every vertex of the 32 bands of 65 pairs, upper before lower in each pair.
TEST(SphereGeometry, EveryVertexLiesAtItsLatitudeAndLongitude) {
    ASSERT_EQ(Sphere().size(), 32u);
    for (int j = 0; j < 32; ++j) {
        ASSERT_EQ(Sphere()[j].size(), 130u);
        for (int i = 0; i <= 64; ++i) {
            for (bool upper : {true, false}) {
                SCOPED_TRACE("band " + std::to_string(j) + ", meridian " + std::to_string(i) +
                             (upper ? ", upper" : ", lower"));
                const int edge = upper ? j + 1 : j;
                const double latitude = -90 + kStepDegrees * edge;
                const double longitude = kStepDegrees * i;
                const SphereVertex& v = At(j, i, upper);
                EXPECT_EQ(v.s, i / 64.0f);
                EXPECT_EQ(v.t, edge / 32.0f);
                EXPECT_NEAR(v.x, kR * Cos(latitude) * Cos(longitude), kPositionTolerance);
                EXPECT_NEAR(v.y, kR * Sin(latitude), kPositionTolerance);
                EXPECT_NEAR(v.z, kR * Cos(latitude) * Sin(longitude), kPositionTolerance);
            }
        }
    }
}

// The poles are not exactly on the axis: the 15-digit pi leaves cos(-pi/2) a
// tiny positive number, so the lower pole's x is above 0 but far below a unit.
TEST(SphereGeometry, PolesSitJustOffTheAxis) {
    const SphereVertex& lowerPole = At(0, 0, false);
    EXPECT_EQ(lowerPole.y, -8000.0f);
    EXPECT_GT(lowerPole.x, 0.0f);
    EXPECT_LT(lowerPole.x, 1e-6f);
    EXPECT_EQ(lowerPole.z, 0.0f);
    for (int i = 0; i <= 64; ++i) {
        SCOPED_TRACE(i);
        for (const SphereVertex* pole : {&At(0, i, false), &At(31, i, true)}) {
            EXPECT_EQ(std::abs(pole->y), 8000.0f);
            EXPECT_LT(std::abs(pole->x), 1e-6f);
            EXPECT_LT(std::abs(pole->z), 1e-6f);
        }
    }
}

// Neighbouring bands share their edge vertex for vertex, so the sphere shows
// no cracks between strips.
TEST(SphereGeometry, NeighbouringBandsShareTheirEdgeExactly) {
    for (int j = 0; j + 1 < 32; ++j) {
        for (int i = 0; i <= 64; ++i) {
            SCOPED_TRACE("band " + std::to_string(j) + ", meridian " + std::to_string(i));
            const SphereVertex& top = At(j, i, true);
            const SphereVertex& bottom = At(j + 1, i, false);
            EXPECT_EQ(top.t, bottom.t);
            EXPECT_EQ(top.x, bottom.x);
            EXPECT_EQ(top.y, bottom.y);
            EXPECT_EQ(top.z, bottom.z);
        }
    }
}

}  // namespace
