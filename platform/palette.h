// Logical palettes over X colormaps: a palette selected into a window's
// device context and realised becomes the colormap of that window, for
// visuals whose colours are looked up in a writable colormap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

namespace platform {

struct PALETTEENTRY {
    std::uint8_t peRed = 0;
    std::uint8_t peGreen = 0;
    std::uint8_t peBlue = 0;
    std::uint8_t peFlags = 0;
};

// The logical palette's version.
inline constexpr std::uint16_t kPaletteVersion = 0x300;
// The most entries a logical palette holds.
inline constexpr std::size_t kMaxPaletteEntries = 256;

// A logical palette: its version, how many entries it uses, and room for
// the most there can be.
struct LOGPALETTE {
    std::uint16_t palVersion = 0;
    std::uint16_t palNumEntries = 0;
    PALETTEENTRY palPalEntry[kMaxPaletteEntries] = {};
};

struct Palette;
using HPALETTE = Palette*;

// RealizePalette's failure.
inline constexpr UINT GDI_ERROR = 0xFFFFFFFFu;

// A palette of the logical palette's entries; null when its version is not
// 0x300 or it has no entries or more than its room. Palettes live until the
// process ends.
HPALETTE CreatePalette(const LOGPALETTE* logical);

// Selects the palette into the device context for the next RealizePalette.
// Returns the palette selected before (null when there was none), or null
// when the device context or the palette is not one of the layer's. X has no
// background palettes: `forceBackground` changes nothing.
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);

// Realises the selected palette on the device context's window: a colormap
// of the window's visual (one per palette and visual, made at the first
// realisation) holds entry i at pixel i, for as many entries as the visual's
// colormap has, and becomes the window's colormap. Returns the number of
// entries stored; 0 for a visual whose colours are fixed (TrueColor,
// DirectColor and the static classes: nothing to realise); GDI_ERROR when no
// palette is selected or the window is gone.
UINT RealizePalette(HDC dc);

}  // namespace platform
