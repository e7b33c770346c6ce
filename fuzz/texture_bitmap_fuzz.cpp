// libFuzzer target for the bitmap read-back: any bytes as a bitmap file.
// Besides the sanitizers' checks, an accepted file must give a block that
// an upload of width x height rows at alignment 4 reads exactly, filled with
// the bytes that follow the 54 header bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "renderer/texture_bitmap.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const renderer::TextureBitmap bitmap =
        renderer::ParseTextureBitmap(std::span<const std::uint8_t>(data, size));
    if (bitmap.Empty()) {
        Check(bitmap.width == 0 && bitmap.height == 0 && bitmap.stride == 0 &&
              bitmap.pixels == nullptr);
        return 0;
    }
    Check(bitmap.width > 0 && bitmap.width <= renderer::kMaxTextureBitmapSide);
    Check(bitmap.height > 0 && bitmap.height <= renderer::kMaxTextureBitmapSide);
    const std::size_t packed = 3 * static_cast<std::size_t>(bitmap.width);
    Check(bitmap.stride % 4 == 0 && bitmap.stride >= packed && bitmap.stride < packed + 4);
    Check(bitmap.size == bitmap.stride * static_cast<std::size_t>(bitmap.height));
    Check(size >= renderer::kTextureBitmapHeaderSize + bitmap.size);
    Check(std::memcmp(bitmap.pixels.get(), data + renderer::kTextureBitmapHeaderSize,
                      bitmap.size) == 0);
    return 0;
}
