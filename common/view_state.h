// The viewer's view variables. One instance belongs to the viewer window; it
// starts all zero and lives as long as the window.
#pragma once

#include <cstdint>
#include <vector>

// Bounds of the vertical field of view, in whole degrees: the widest and the
// narrowest view that the keys, the wheel and the tour reach.
inline constexpr std::int32_t kWidestView = 120;
inline constexpr std::int32_t kNarrowestView = 60;

struct ViewState {
    // The cursor position at the end of the last mouse-look step, in screen pixels.
    float lastMouseX = 0;
    float lastMouseY = 0;
    // Ticks of the tour's timer, 0 to 3500.
    std::int16_t tourTicks = 0;
    // Vertical field of view in whole degrees, kNarrowestView to kWidestView.
    std::int32_t fieldOfView = 0;
    // OpenGL texture names; the first is the panorama's.
    std::vector<std::uint32_t> textureNames;
    // Uniform scale of the model-view transform, 0.00321 to 9.99999.
    float scale = 0;
    // Rotations about the x, y and z axes, in degrees.
    float rotationX = 0;
    float rotationY = 0;
    float rotationZ = 0;
    // Eye point and centre point of the camera.
    float eyeX = 0;
    float eyeY = 0;
    float eyeZ = 0;
    float centreX = 0;
    float centreY = 0;
    float centreZ = 0;
};
