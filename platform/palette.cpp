// Logical palettes as X colormaps.
#include "platform/palette.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "platform/x11/connection.h"
#include "platform/x11/glx.h"
#include "platform/x11/layer.h"

namespace platform {

namespace {

// Palettes live until the layer ends; they are kept so that a handle can be
// checked.
std::vector<std::unique_ptr<Palette>>& Palettes() {
    // The layer's vector owns every palette, and the handles are raw pointers into it, so a handle
    // stays valid for as long as the layer lives.
    return x11::layer().palettes;
}

// A linear scan over the owned palettes. A null handle, or a pointer that did not come from
// CreatePalette, gives false.
bool Known(HPALETTE palette) {
    const auto& palettes = Palettes();
    return std::any_of(palettes.begin(), palettes.end(),
                       [&](const auto& owned) { return owned.get() == palette; });
}

// A visual whose pixels index a colormap that the program may write.
bool HasWritableIndex(const Visual* visual) {
    // Only these two classes let a client write its own colour cells. TrueColor, DirectColor and
    // the static classes answer false.
    return visual->c_class == PseudoColor || visual->c_class == GrayScale;
}

// The palette's colormap for the window's visual, made at the first use;
// None when the server refuses it.
Colormap ColormapFor(Palette& palette, Window window, Visual* visual) {
    // Colormaps are cached per visual ID within the palette, so realising the palette on two
    // windows of one visual reuses a single colormap.
    const VisualID id = XVisualIDFromVisual(visual);
    for (const auto& [visualId, colormap] : palette.colormaps) {
        if (visualId == id) {
            return colormap;
        }
    }
    // The trap catches the server's refusal. In that case None is returned and nothing is cached,
    // so the next realisation asks the server again.
    x11::ErrorTrap trap;
    // AllocAll makes every cell writable by this client, which lets XStoreColors set pixel i
    // directly.
    Colormap colormap = XCreateColormap(x11::display(), window, visual, AllocAll);
    if (trap.failed()) {
        return None;
    }
    palette.colormaps.emplace_back(id, colormap);
    return colormap;
}

}  // namespace

HPALETTE CreatePalette(const LOGPALETTE* logical) {
    // A count above kMaxPaletteEntries would read past the room in palPalEntry.
    if (logical == nullptr || logical->palVersion != kPaletteVersion ||
        logical->palNumEntries == 0 || logical->palNumEntries > kMaxPaletteEntries) {
        return nullptr;
    }
    auto palette = std::make_unique<Palette>();
    palette->entries.assign(logical->palPalEntry, logical->palPalEntry + logical->palNumEntries);
    Palettes().push_back(std::move(palette));
    return Palettes().back().get();
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL /*forceBackground*/) {
    if (dc == nullptr || !Known(palette)) {
        return nullptr;
    }
    // The palette is only recorded here. Nothing reaches the server until RealizePalette.
    HPALETTE previous = dc->palette;
    dc->palette = palette;
    return previous;
}

UINT RealizePalette(HDC dc) {
    if (dc == nullptr || dc->palette == nullptr || !x11::IsOpen()) {
        return GDI_ERROR;
    }
    Display* display = x11::display();
    x11::ErrorTrap trap;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, dc->window, &attributes) == 0 || trap.failed() ||
        attributes.visual == nullptr) {
        return GDI_ERROR;
    }
    if (!HasWritableIndex(attributes.visual)) {
        return 0;
    }
    const std::vector<PALETTEENTRY>& entries = dc->palette->entries;
    // The count is clamped to the visual's colormap size. For example, 256 entries on a visual
    // with 64 map entries stores 64 of them, and a negative map_entries counts as 0.
    const std::size_t count = std::min(
        entries.size(), static_cast<std::size_t>(std::max(0, attributes.visual->map_entries)));
    std::vector<XColor> colours(count);
    for (std::size_t i = 0; i < count; ++i) {
        colours[i].pixel = i;
        // Multiplying by 0x101 spreads an 8-bit channel over X's 16 bits, so 0xFF becomes 0xFFFF
        // and 0x80 becomes 0x8080.
        colours[i].red = static_cast<unsigned short>(entries[i].peRed * 0x101);
        colours[i].green = static_cast<unsigned short>(entries[i].peGreen * 0x101);
        colours[i].blue = static_cast<unsigned short>(entries[i].peBlue * 0x101);
        colours[i].flags = DoRed | DoGreen | DoBlue;
    }
    Colormap colormap = ColormapFor(*dc->palette, dc->window, attributes.visual);
    if (colormap == None) {
        return GDI_ERROR;
    }
    XStoreColors(display, colormap, colours.data(), static_cast<int>(count));
    XSetWindowColormap(display, dc->window, colormap);
    // A server error from storing the colours or setting the colormap, once the trap reports it,
    // turns the count into GDI_ERROR.
    return trap.failed() ? GDI_ERROR : static_cast<UINT>(count);
}

}  // namespace platform
