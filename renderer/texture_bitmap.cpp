// The bitmap read-back: header checks shared by the file and the in-memory
// entry points, then one copy of the pixel bytes into the result.
#include "renderer/texture_bitmap.h"

#include "platform/file_descriptor.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>

namespace renderer {

namespace {

// Offsets of the fields taken from the info header, which starts at 14.
constexpr std::size_t kWidthOffset = 14 + 4;
constexpr std::size_t kHeightOffset = 14 + 8;
constexpr std::size_t kBitCountOffset = 14 + 14;

using Header = std::span<const std::uint8_t, kTextureBitmapHeaderSize>;

std::int32_t ReadInt32(Header header, std::size_t offset) {
    const std::uint32_t value =
        std::uint32_t{header[offset]} | std::uint32_t{header[offset + 1]} << 8 |
        std::uint32_t{header[offset + 2]} << 16 | std::uint32_t{header[offset + 3]} << 24;
    return static_cast<std::int32_t>(value);
}

std::uint16_t ReadUint16(Header header, std::size_t offset) {
    return static_cast<std::uint16_t>(header[offset] | header[offset + 1] << 8);
}

// The image that the headers describe, or nothing when they are refused.
std::optional<TextureBitmap> Describe(Header header) {
    const std::int32_t width = ReadInt32(header, kWidthOffset);
    const std::int32_t height = ReadInt32(header, kHeightOffset);
    if (ReadUint16(header, kBitCountOffset) != 24 || width <= 0 || height <= 0 ||
        width > kMaxTextureBitmapSide || height > kMaxTextureBitmapSide) {
        return std::nullopt;
    }
    TextureBitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.stride = (std::uint64_t{3} * static_cast<std::uint64_t>(width) + 3) & ~std::uint64_t{3};
    bitmap.size = bitmap.stride * static_cast<std::uint64_t>(height);
    return bitmap;
}

// Reads exactly `size` bytes unless the file ends first; false on an error or
// a short file.
bool ReadFully(int fd, std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t got = read(fd, data, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// Blocks from this size on get a mapping of their own. Below it the heap is
// as quick, and there the sanitizers watch the block's ends.
constexpr std::size_t kMappedBlockMinimum = std::size_t{1} << 20;

PixelBlock HeapBlock(std::size_t size) {
    return PixelBlock(new std::uint8_t[size], PixelBlockRelease{});
}

// A private anonymous mapping with every page present: the kernel fills the
// pages in one pass instead of taking a fault for each on first write.
PixelBlock MappedBlock(std::size_t size) {
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (block == MAP_FAILED) {
        throw std::bad_alloc();
    }
    return PixelBlock(static_cast<std::uint8_t*>(block), PixelBlockRelease{size});
}

}  // namespace

void PixelBlockRelease::operator()(std::uint8_t* block) const {
    if (mapped != 0) {
        munmap(block, mapped);
    } else {
        delete[] block;
    }
}

TextureBitmap ParseTextureBitmap(std::span<const std::uint8_t> file) {
    if (file.size() < kTextureBitmapHeaderSize) {
        return {};
    }
    std::optional<TextureBitmap> bitmap = Describe(file.first<kTextureBitmapHeaderSize>());
    if (!bitmap || file.size() - kTextureBitmapHeaderSize < bitmap->size) {
        return {};
    }
    bitmap->pixels = HeapBlock(bitmap->size);
    std::memcpy(bitmap->pixels.get(), file.data() + kTextureBitmapHeaderSize, bitmap->size);
    return std::move(*bitmap);
}

TextureBitmap ReadTextureBitmap(const std::string& path) {
    // O_NONBLOCK keeps a planted FIFO from blocking the open; it changes
    // nothing for a regular file.
    const platform::FileDescriptor fd(
        open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (fd.get() < 0 || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return {};
    }
    std::array<std::uint8_t, kTextureBitmapHeaderSize> header{};
    if (!ReadFully(fd.get(), header.data(), header.size())) {
        return {};
    }
    std::optional<TextureBitmap> bitmap = Describe(header);
    // The file's size is checked before the block is made, so a header that
    // promises more than the file holds costs no memory.
    const std::uint64_t fileSize = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    if (!bitmap || fileSize < kTextureBitmapHeaderSize + bitmap->size) {
        return {};
    }
    bitmap->pixels =
        bitmap->size >= kMappedBlockMinimum ? MappedBlock(bitmap->size) : HeapBlock(bitmap->size);
    if (!ReadFully(fd.get(), bitmap->pixels.get(), bitmap->size)) {
        return {};
    }
    return std::move(*bitmap);
}

}  // namespace renderer
