// The pixel-format step of the OpenGL set-up and the boxes that end the
// program when the set-up fails.
#pragma once

#include <cstdint>
#include <string>

#include "platform/opengl.h"
#include "platform/types.h"

namespace GLinicializace {

// The pixel format that the viewer asks for: double-buffered RGBA with 24
// colour bits and a 24-bit depth buffer on the main plane, everything else
// zero. Built afresh at every call.
platform::PIXELFORMATDESCRIPTOR PixelFormatRequest();

// The index that ChoosePixelFormat gave, held in 16 bits as the set-up keeps
// it. An index beyond that throws std::overflow_error.
std::int16_t HoldPixelFormatIndex(int index);

// Chooses the pixel format that best matches the request and sets it on the
// device context. When none matches, shows the fatal-error box and ends the
// program.
void SetupPixelFormat(platform::HDC hDC);

// Shows "Fatal Error: " and the cause with the stop icon, then ends the
// program with a non-zero status.
[[noreturn]] void FatalError(const std::string& cause);

// The notice of a set-up that failed in any other way: it names the support
// line; then the program ends with a non-zero status.
[[noreturn]] void SetupErrorNotice();

// Reads the device context's pixel format. A format that needs a palette
// gets none: the layer offers no colour-map palettes, and every format it
// offers draws on a TrueColor visual, which needs none. Nothing calls it.
void SetupPalette(platform::HDC hDC);

}  // namespace GLinicializace
