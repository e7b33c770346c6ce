// Reads back the temporary bitmap file that holds the panorama's pixels.
//
// Only what the picture facility writes is accepted: a 14-byte file header
// (ignored, its pixel-offset field included), a 40-byte info header, and
// 24-bit blue-green-red rows straight after the headers at offset 54,
// bottom-up (positive height). Each row takes (3 * width + 3) & ~3 bytes,
// which is also what OpenGL reads per row at its default unpack alignment of
// 4, so an upload of width x height never reads past the block.
//
// Anything else is refused and gives the empty image (0 x 0, no bytes), which
// uploads as a texture without an image: other bit counts, a zero or negative
// width or height, a width or height above kMaxTextureBitmapSide, and a file
// that holds fewer pixel bytes than its header promises. Bytes after the
// pixel block are ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace renderer {

inline constexpr int kMaxTextureBitmapSide = 16384;
inline constexpr std::size_t kTextureBitmapHeaderSize = 54;

// Gives a pixel block back the way it was taken: a mapping of its own
// (`mapped` bytes) or, when `mapped` is 0, the heap.
struct PixelBlockRelease {
    std::size_t mapped = 0;
    void operator()(std::uint8_t* block) const;
};
using PixelBlock = std::unique_ptr<std::uint8_t[], PixelBlockRelease>;

struct TextureBitmap {
    int width = 0;
    int height = 0;
    std::size_t stride = 0;  // bytes per row
    std::size_t size = 0;    // stride * height
    PixelBlock pixels;       // at least 16-byte aligned

    bool Empty() const { return size == 0; }
    std::span<const std::uint8_t> Bytes() const { return {pixels.get(), size}; }
};

// Parses a whole bitmap file held in memory.
TextureBitmap ParseTextureBitmap(std::span<const std::uint8_t> file);

// Reads the bitmap file at `path`: the headers, then the pixel bytes with one
// read straight into the result. The file is opened without following a
// symbolic link; anything but a regular file is refused. A large block is a
// mapping of its own whose pages are all made present in one go, rather than
// one page fault at a time during the read, and which goes back to the
// system as soon as the bitmap is dropped.
TextureBitmap ReadTextureBitmap(const std::string& path);

}  // namespace renderer
