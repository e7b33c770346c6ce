/*
 * Applies one fixed-function lighting set-up per key code. Each mode writes some elements of the
 * caller's four-float array. It then hands glLightfv four values that LightColour takes from a
 * chosen element, so values left by one mode carry into the next.
 */
#include "renderer/lighting_modes.h"

#include <GL/gl.h>

namespace renderer {

namespace {

constexpr std::int16_t kF3 = 114;
constexpr std::int16_t kF4 = 115;
constexpr std::int16_t kF5 = 116;
constexpr std::int16_t kF6 = 117;
constexpr std::int16_t kF7 = 118;
constexpr std::int16_t kF8 = 119;

// Lights 0 and 1 are both switched on, but only light 0 gets colours here.
void EnableLights() {
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
}

void Light(GLenum what, const float (&lightArray)[4], int start) {
    const std::array<float, 4> colour = LightColour(lightArray, start);
    glLightfv(GL_LIGHT0, what, colour.data());
}

// F4 to F6: one component of the array carries the colour; the others keep
// what the mode put there before (zero or, for F6, alpha 5).
void StrongLight(float (&lightArray)[4], int component, float ambient, float diffuse) {
    EnableLights();
    lightArray[component] = ambient;
    Light(GL_AMBIENT, lightArray, 0);
    lightArray[component] = diffuse;
    Light(GL_DIFFUSE, lightArray, 0);
    // The component is left at 0. Example: F4 after F7, with elements 2 and 3 at 1000, gives
    // ambient (a0, 11, 1000, 1000).
    lightArray[component] = 0;
    Light(GL_SPECULAR, lightArray, 0);
}

void LowLight(float (&lightArray)[4]) {
    EnableLights();
    lightArray[2] = 0.8f;
    // Start 3 gives (element 3, 0, 0, 0) for ambient and diffuse. Start 2 gives (0.8, element 3,
    // 0, 0) for specular.
    Light(GL_AMBIENT, lightArray, 3);
    Light(GL_DIFFUSE, lightArray, 3);
    Light(GL_SPECULAR, lightArray, 2);
    lightArray[0] = 0;
    lightArray[1] = 1;
    lightArray[2] = 2;
    lightArray[3] = 3;
    // After the reset to 0, 1, 2, 3, start 2 gives the front ambient material (2, 3, 0, 0).
    const std::array<float, 4> material = LightColour(lightArray, 2);
    glMaterialfv(GL_FRONT, GL_AMBIENT, material.data());
    // From here the current colour, the white that opens each strip, sets front and back ambient
    // and diffuse.
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    const GLfloat shininess = 128;
    glMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    glEnable(GL_TEXTURE_2D);
    glPolygonMode(GL_FRONT, GL_FILL);
    glShadeModel(GL_FLAT);
    glEnable(GL_NORMALIZE);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glHint(GL_LINE_SMOOTH_HINT, GL_DONT_CARE);
    glLineWidth(0.5f);
}

}  // namespace

std::array<float, 4> LightColour(const float (&lightArray)[4], int start) {
    std::array<float, 4> colour{0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        // Indices outside 0..3 stay 0. Start 3 yields (a[3], 0, 0, 0), and start -1 yields (0,
        // a[0], a[1], a[2]).
        if (start + i >= 0 && start + i < 4) {
            colour[static_cast<std::size_t>(i)] = lightArray[start + i];
        }
    }
    return colour;
}

void LightingMode(std::int16_t keyCode, float (&lightArray)[4]) {
    switch (keyCode) {
        case kF3:
            glDisable(GL_LIGHTING);
            glDisable(GL_LIGHT0);
            glDisable(GL_LIGHT1);
            break;
        case kF4:  // green
            StrongLight(lightArray, 1, 11, 100);
            break;
        case kF5:  // red
            StrongLight(lightArray, 0, 11, 100);
            break;
        case kF6:  // blue, with alpha 5 in all three colours
            EnableLights();
            lightArray[0] = 0;
            lightArray[1] = 0;
            // Ambient (0, 0, 25, 5), diffuse (0, 0, 100, 5), specular (0, 0, 0, 5). Elements 2 and
            // 3 end at 0 and 5.
            lightArray[2] = 25;
            lightArray[3] = 5;
            Light(GL_AMBIENT, lightArray, 0);
            lightArray[2] = 100;
            Light(GL_DIFFUSE, lightArray, 0);
            lightArray[2] = 0;
            Light(GL_SPECULAR, lightArray, 0);
            break;
        case kF7:  // yellow: red and green from element 2
            EnableLights();
            lightArray[2] = 55;
            lightArray[3] = 255;
            // Ambient (55, 255, 0, 0), then diffuse and specular (1000, 1000, 0, 0). Elements 0
            // and 1 keep their earlier values.
            Light(GL_AMBIENT, lightArray, 2);
            lightArray[2] = 1000;
            lightArray[3] = 1000;
            Light(GL_DIFFUSE, lightArray, 2);
            Light(GL_SPECULAR, lightArray, 2);
            break;
        case kF8:
            LowLight(lightArray);
            break;
        default:
            break;
    }
}

}  // namespace renderer
