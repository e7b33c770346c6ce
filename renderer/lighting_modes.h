// The lighting keys F3 to F8: F3 turns the lighting off, F4 to F7 light the
// panorama with a strong coloured light, F8 switches to a low light with
// colour material, normalisation, blending and line smoothing.
//
// Each mode writes the key table's light array and hands OpenGL four
// consecutive values from one of its elements. Where those four run past the
// end of the array, the values beyond it are 0.
#pragma once

#include <array>
#include <cstdint>

namespace renderer {

// Four values read from `lightArray` starting at element `start`; past the
// end of the array they are 0.
std::array<float, 4> LightColour(const float (&lightArray)[4], int start);

// The OpenGL calls of the lighting key `keyCode` (114 to 119) on the current
// context; any other code does nothing. Draws nothing.
void LightingMode(std::int16_t keyCode, float (&lightArray)[4]);

}  // namespace renderer
