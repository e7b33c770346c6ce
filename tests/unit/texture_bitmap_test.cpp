// The bitmap read-back against crafted files: what it accepts, where it takes
// the pixels from, and everything it refuses.
#include "renderer/texture_bitmap.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low `length` bytes of value, least significant first: shifting by 8k selects byte k,
// so 54 with length 4 becomes 36 00 00 00. The caller keeps offset + length within the vector.
void PutLe(Bytes& bytes, std::size_t offset, std::uint32_t value, int length) {
    for (int k = 0; k < length; ++k) {
        bytes[offset + k] = static_cast<std::uint8_t>(value >> (8 * k));
    }
}

// A bitmap file: file header with the given pixel-offset field, info header
// with width, height and bit count, then `payload` bytes in a pattern that
// tells every position apart.
Bytes Bitmap(std::int32_t width, std::int32_t height, std::uint16_t bits, std::size_t payload,
             std::uint32_t offsetField = 54) {
    // Field offsets: 2 is the file size, 10 the pixel offset, 14 the info-header size (40), 18 the
    // width, 22 the height, 26 the planes (1) and 28 the bit count.
    Bytes bytes(54 + payload);
    bytes[0] = 'B';
    bytes[1] = 'M';
    // The size field counts the whole file, the 54 header bytes included.
    PutLe(bytes, 2, static_cast<std::uint32_t>(bytes.size()), 4);
    PutLe(bytes, 10, offsetField, 4);
    PutLe(bytes, 14, 40, 4);
    PutLe(bytes, 18, static_cast<std::uint32_t>(width), 4);
    PutLe(bytes, 22, static_cast<std::uint32_t>(height), 4);
    PutLe(bytes, 26, 1, 2);
    PutLe(bytes, 28, bits, 2);
    // k * 7 + 1 modulo 256 differs at every position within any 256 consecutive bytes, because 7
    // is odd, so pixels taken from a wrong offset do not compare equal.
    for (std::size_t k = 54; k < bytes.size(); ++k) {
        bytes[k] = static_cast<std::uint8_t>(k * 7 + 1);
    }
    return bytes;
}

// Takes a copy and shortens it, giving truncated variants of a valid file.
Bytes Cut(Bytes bytes, std::size_t length) {
    bytes.resize(length);
    return bytes;
}

// Selects what is placed at the case's path before it is read.
enum class Kind { File, Missing, Symlink, Fifo, Directory };

struct Case {
    const char* name;
    Kind kind;
    Bytes bytes;
    // Expected result; a width of 0 means refused.
    int width;
    int height;
    // The expected row length in bytes.
    std::size_t stride;
};

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// A refused result must be empty in every field. An accepted one must hold exactly stride * height
// bytes, equal to the file bytes that start at 54, so bytes after the pixels are ignored.
void ExpectResult(const renderer::TextureBitmap& result, const Case& c) {
    if (c.width == 0) {
        EXPECT_TRUE(result.Empty());
        EXPECT_EQ(result.width, 0);
        EXPECT_EQ(result.height, 0);
        EXPECT_EQ(result.size, 0u);
        EXPECT_TRUE(result.Bytes().empty());
        return;
    }
    EXPECT_EQ(result.width, c.width);
    EXPECT_EQ(result.height, c.height);
    EXPECT_EQ(result.stride, c.stride);
    // ASSERT, because the expected slice below is cut using this same product; for 2x2 at stride 8
    // that is 16 bytes.
    ASSERT_EQ(result.size, c.stride * c.height);
    // The pixel bytes are the ones straight after the 54 header bytes.
    const Bytes expected(c.bytes.begin() + 54, c.bytes.begin() + 54 + c.stride * c.height);
    const Bytes got(result.Bytes().begin(), result.Bytes().end());
    EXPECT_EQ(got, expected);
}

TEST(TextureBitmap, ReadsTwentyFourBitFilesAndRefusesEverythingElse) {
    const Bytes valid2x2 = Bitmap(2, 2, 24, 16);
    // A 24-bit row is 3 * width bytes rounded up to a multiple of 4: width 2 gives 6, padded to 8;
    // width 3 gives 9, padded to 12; width 16384 gives 49152. 1024x344 is 1,056,768 pixel bytes,
    // above 1,048,576. The refusals include 65536 * 65536 = 2^32, and 46341^2 * 3, which is above
    // 2^32.
    const Case cases[] = {
        {"24-bit 2x2, rows padded to 8", Kind::File, valid2x2, 2, 2, 8},
        {"24-bit 4x2, rows of 12", Kind::File, Bitmap(4, 2, 24, 24), 4, 2, 12},
        {"24-bit 3x1 with bytes after the pixels", Kind::File, Bitmap(3, 1, 24, 40), 3, 1, 12},
        {"pixel-offset field 1078, still read from 54", Kind::File, Bitmap(2, 2, 24, 1100, 1078), 2,
         2, 8},
        {"largest side accepted", Kind::File, Bitmap(16384, 1, 24, 49152), 16384, 1, 49152},
        // Over a mebibyte of pixels: the block is a mapping of its own.
        {"1024x344, a large block", Kind::File, Bitmap(1024, 344, 24, 3072 * 344), 1024, 344, 3072},
        {"header cut", Kind::File, Cut(valid2x2, 30), 0, 0, 0},
        {"headers only", Kind::File, Cut(valid2x2, 54), 0, 0, 0},
        {"pixels cut by one byte", Kind::File, Cut(valid2x2, 54 + 15), 0, 0, 0},
        {"rows without their padding", Kind::File, Bitmap(2, 2, 24, 12), 0, 0, 0},
        {"8-bit with a colour table", Kind::File, Bitmap(2, 2, 8, 256 * 4 + 8), 0, 0, 0},
        {"32-bit", Kind::File, Bitmap(2, 2, 32, 16), 0, 0, 0},
        {"16-bit", Kind::File, Bitmap(2, 2, 16, 16), 0, 0, 0},
        {"4-bit", Kind::File, Bitmap(2, 2, 4, 64 + 8), 0, 0, 0},
        {"1-bit", Kind::File, Bitmap(2, 2, 1, 8 + 8), 0, 0, 0},
        {"0-bit", Kind::File, Bitmap(2, 2, 0, 16), 0, 0, 0},
        {"negative height (top-down rows)", Kind::File, Bitmap(2, -2, 24, 16), 0, 0, 0},
        {"negative width", Kind::File, Bitmap(-2, 2, 24, 16), 0, 0, 0},
        {"zero width", Kind::File, Bitmap(0, 2, 24, 16), 0, 0, 0},
        {"zero height", Kind::File, Bitmap(2, 0, 24, 16), 0, 0, 0},
        {"width x height wraps to 0 in 32 bits", Kind::File, Bitmap(65536, 65536, 24, 16), 0, 0, 0},
        {"width x height x 3 overflows 32 bits", Kind::File, Bitmap(46341, 46341, 24, 16), 0, 0, 0},
        {"largest 32-bit sides", Kind::File, Bitmap(0x7fffffff, 0x7fffffff, 24, 16), 0, 0, 0},
        {"side above the cap", Kind::File, Bitmap(16385, 1, 24, 49156), 0, 0, 0},
        {"largest sides, headers only", Kind::File, Bitmap(16384, 16384, 24, 0), 0, 0, 0},
        {"empty file", Kind::File, {}, 0, 0, 0},
        {"missing file", Kind::Missing, {}, 0, 0, 0},
        {"symbolic link to a valid file", Kind::Symlink, valid2x2, 0, 0, 0},
        {"FIFO", Kind::Fifo, {}, 0, 0, 0},
        {"directory", Kind::Directory, {}, 0, 0, 0},
    };

    // Each case gets its own numbered name in the scratch directory, so a symlink's ".target" file
    // never collides with another case.
    testsupport::TempDir dir;
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Path() + "/case" + std::to_string(number++) + ".bmp";
        switch (c.kind) {
            case Kind::File:
                WriteFile(path, c.bytes);
                // The in-memory entry point gives the same result as the file.
                ExpectResult(renderer::ParseTextureBitmap(c.bytes), c);
                break;
            // Nothing is created, so the path does not exist.
            case Kind::Missing:
                break;
            case Kind::Symlink:
                // The target itself reads correctly, as asserted next, so the refusal expected
                // below comes from reaching it through the link.
                WriteFile(path + ".target", c.bytes);
                ASSERT_EQ(symlink((path + ".target").c_str(), path.c_str()), 0);
                ASSERT_FALSE(renderer::ReadTextureBitmap(path + ".target").Empty());
                break;
            case Kind::Fifo:
                // A FIFO with no writer; the read must end with a refusal rather than pixels.
                ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
                break;
            case Kind::Directory:
                ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
                break;
        }
        // Every kind goes through the path-based reader last.
        ExpectResult(renderer::ReadTextureBitmap(path), c);
    }
}

}  // namespace
