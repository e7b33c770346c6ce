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

// Reads the device context's pixel format and gives it the palette that it
// needs (SetupPaletteForFormat). Nothing calls it.
void SetupPalette(platform::HDC hDC);

// When `format` needs a palette (PFD_NEED_PALETTE): a grey ramp of 2 to the
// power cColorBits entries (at most 256), entry i the grey i, created,
// selected into the device context (not forced to the background) and
// realised. Otherwise nothing.
void SetupPaletteForFormat(platform::HDC hDC, const platform::PIXELFORMATDESCRIPTOR& format);

}  // namespace GLinicializace
