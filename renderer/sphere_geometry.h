// The sphere's geometry as plain numbers, with no OpenGL: the quad strips that
// `Objekt` sends, vertex for vertex, in the order and precision it sends them.
//
// The sphere has radius 8000 about the origin. Band j runs from latitude
// -90 + 5.625 j degrees (its lower edge) to -90 + 5.625 (j + 1) degrees (its
// upper edge); each band is one quad strip of 65 pairs (upper vertex, lower
// vertex), from the +x axis towards +z and round to the +x axis again.
// Texture s runs 0..1 once around, t runs 0 at the lower pole to 1 at the
// upper pole. Every strip is opened by the colour white, which is not stored.
#pragma once

#include <array>

namespace renderer {

// One vertex as it goes to glTexCoord2f and glVertex3f.
struct SphereVertex {
    float s;
    float t;
    float x;
    float y;
    float z;
};

inline constexpr int kSphereBands = 32;
// Pairs of vertices per band: the meridians i = 0..64, the last closing the seam.
inline constexpr int kSpherePairs = 65;
inline constexpr int kSphereBandVertices = 2 * kSpherePairs;

// Per band: upper vertex of meridian 0, lower vertex of meridian 0, upper of
// meridian 1, and so on. About 83 KB: keep one and refill it, rather than
// making one on the stack at every rebuild.
using SphereBand = std::array<SphereVertex, kSphereBandVertices>;
using SphereGeometry = std::array<SphereBand, kSphereBands>;

// Fills `sphere` with every vertex of the sphere. Allocates nothing; the
// result is the same at every call.
void BuildSphere(SphereGeometry& sphere);

}  // namespace renderer
