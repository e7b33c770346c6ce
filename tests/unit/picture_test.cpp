// The picture facility: the built-in pictures decode, damaged input gives an
// empty picture, and saved bitmaps have the layout the texture loader reads.
#include "platform/picture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "assets/embedded.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A JPEG made here with libjpeg's compressor, so that the pixels are known.
// `pixel(x, y)` gives red, green, blue; `components` 1 makes a grey picture
// (from red) and 4 a CMYK one.
Bytes MakeJpeg(int width, int height, int components,
               const std::function<std::array<std::uint8_t, 3>(int, int)>& pixel) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    for (int c = 0; c < cinfo.num_components; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;  // full colour resolution
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width * components));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto rgb = pixel(x, y);
            for (int c = 0; c < components; ++c) {
                row[static_cast<std::size_t>(x * components + c)] = rgb[c % 3];
            }
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// Flat colour blocks of 8x8, which JPEG keeps almost exactly: the top half
// red, the bottom half blue, the rightmost column green.
std::array<std::uint8_t, 3> Blocks(int x, int y, int width, int height) {
    if (x >= width - 8) {
        return {0, 255, 0};
    }
    return y < height / 2 ? std::array<std::uint8_t, 3>{255, 0, 0}
                          : std::array<std::uint8_t, 3>{0, 0, 255};
}

Bytes BlocksJpeg(int width, int height) {
    return MakeJpeg(width, height, 3, [=](int x, int y) { return Blocks(x, y, width, height); });
}

// Where a component of the marker segment `marker` (e.g. 0xC0, the frame
// header) starts, or npos.
std::size_t FindMarker(const Bytes& jpeg, std::uint8_t marker) {
    for (std::size_t i = 2; i + 4 <= jpeg.size();) {
        if (jpeg[i] != 0xFF) {
            return std::string::npos;
        }
        if (jpeg[i + 1] == marker) {
            return i;
        }
        i += 2 + (static_cast<std::size_t>(jpeg[i + 2]) << 8 | jpeg[i + 3]);
    }
    return std::string::npos;
}

std::uint32_t Read32(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::uint16_t Read16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A fresh folder for one test, removed with everything in it afterwards.
class TempFolder {
public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "picture_test.XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

struct Embedded {
    const char* name;
    std::span<const std::uint8_t> (*bytes)();
    int width;
    int height;
};

void PrintTo(const Embedded& picture, std::ostream* out) {
    *out << picture.name;
}

class EmbeddedPicture : public testing::TestWithParam<Embedded> {};

// Each built-in picture has its size in the header and decodes to real
// content: not one flat colour.
TEST_P(EmbeddedPicture, DecodesToItsSize) {
    const Embedded& expected = GetParam();
    const platform::Picture picture(expected.bytes());
    EXPECT_EQ(picture.Width(), expected.width);
    EXPECT_EQ(picture.Height(), expected.height);

    const Bytes& rgb = picture.Rgb();
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(expected.width) * expected.height * 3);
    EXPECT_EQ(picture.Width(), expected.width);
    double sum = 0;
    double squares = 0;
    for (std::uint8_t v : rgb) {
        sum += v;
        squares += static_cast<double>(v) * v;
    }
    const double mean = sum / static_cast<double>(rgb.size());
    const double deviation = std::sqrt(squares / static_cast<double>(rgb.size()) - mean * mean);
    EXPECT_GT(deviation, 20.0) << "the picture is nearly flat";
}

INSTANTIATE_TEST_SUITE_P(
    Assets, EmbeddedPicture,
    testing::Values(Embedded{"PanoramaLarge", assets::PanoramaLarge, 2048, 2048},
                    Embedded{"PanoramaSmall", assets::PanoramaSmall, 1024, 1024},
                    Embedded{"MediumQualityNotice", assets::MediumQualityNotice, 610, 80},
                    Embedded{"LowQualityNotice", assets::LowQualityNotice, 610, 80},
                    Embedded{"HelpPicture", assets::HelpPicture, 650, 286},
                    Embedded{"Icon", assets::Icon, 48, 48}),
    [](const testing::TestParamInfo<Embedded>& param) { return param.param.name; });

TEST(Picture, DecodesKnownPixels) {
    const Bytes jpeg = BlocksJpeg(32, 16);
    const platform::Picture picture(jpeg);
    ASSERT_EQ(picture.Width(), 32);
    ASSERT_EQ(picture.Height(), 16);
    const Bytes& rgb = picture.Rgb();
    ASSERT_EQ(rgb.size(), 32u * 16u * 3u);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 32; ++x) {
            const auto want = Blocks(x, y, 32, 16);
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(rgb[(y * 32 + x) * 3 + c], want[c], 3) << x << "," << y << "/" << c;
            }
        }
    }
}

TEST(Picture, GreyBecomesRgb) {
    const Bytes jpeg = MakeJpeg(16, 8, 1, [](int x, int) {
        return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(x < 8 ? 40 : 200), 0, 0};
    });
    const platform::Picture picture(jpeg);
    const Bytes& rgb = picture.Rgb();
    ASSERT_EQ(rgb.size(), 16u * 8u * 3u);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(rgb[(3 * 16 + 2) * 3 + c], 40, 3);
        EXPECT_NEAR(rgb[(3 * 16 + 12) * 3 + c], 200, 3);
    }
}

TEST(Picture, DefaultIsEmpty) {
    const platform::Picture picture;
    EXPECT_TRUE(picture.Empty());
    EXPECT_EQ(picture.Width(), 0);
    EXPECT_TRUE(picture.Rgb().empty());
}

// Damaged or foreign bytes give an empty picture: no size, no pixels, and no
// crash or exit from inside libjpeg.
struct Damage {
    const char* name;
    std::function<Bytes(const Bytes&)> make;
};

void PrintTo(const Damage& damage, std::ostream* out) {
    *out << damage.name;
}

class DamagedPicture : public testing::TestWithParam<Damage> {};

TEST_P(DamagedPicture, IsEmpty) {
    const Bytes good = BlocksJpeg(64, 48);
    const Bytes bytes = GetParam().make(good);
    const platform::Picture picture(bytes);
    EXPECT_TRUE(picture.Rgb().empty());
    EXPECT_EQ(picture.Width(), 0);
    EXPECT_EQ(picture.Height(), 0);
    EXPECT_TRUE(picture.Empty());
}

Bytes Truncated(const Bytes& jpeg, std::size_t keep) {
    return Bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(keep));
}

Bytes WithSof(const Bytes& jpeg, std::size_t offset, std::uint8_t value) {
    Bytes out = jpeg;
    const std::size_t sof = FindMarker(out, 0xC0);
    if (sof == std::string::npos) {
        return {};
    }
    out[sof + offset] = value;
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, DamagedPicture,
    testing::Values(
        Damage{"Nothing", [](const Bytes&) { return Bytes{}; }},
        Damage{"RandomBytes",
               [](const Bytes&) {
                   std::mt19937 random(7);
                   Bytes out(4096);
                   for (auto& b : out) {
                       b = static_cast<std::uint8_t>(random());
                   }
                   return out;
               }},
        Damage{"StartMarkerOnly", [](const Bytes& j) { return Truncated(j, 2); }},
        Damage{"CutInHeaders", [](const Bytes& j) { return Truncated(j, 100); }},
        Damage{"CutAfterFrameHeader",
               [](const Bytes& j) { return Truncated(j, FindMarker(j, 0xDA) + 4); }},
        Damage{"CutInScan",
               [](const Bytes& j) {
                   const std::size_t scan = FindMarker(j, 0xDA);
                   return Truncated(j, scan + (j.size() - scan) / 2);
               }},
        Damage{"CutBeforeEnd", [](const Bytes& j) { return Truncated(j, j.size() - 2); }},
        // Frame header: length (2), precision (1), height (2), width (2), count (1).
        Damage{"SofPrecision12", [](const Bytes& j) { return WithSof(j, 4, 12); }},
        Damage{"SofHeightZero", [](const Bytes& j) { return WithSof(WithSof(j, 5, 0), 6, 0); }},
        Damage{"SofNoComponents", [](const Bytes& j) { return WithSof(j, 9, 0); }},
        Damage{"SofBadSampling", [](const Bytes& j) { return WithSof(j, 11, 0x00); }},
        Damage{"Cmyk",
               [](const Bytes&) {
                   return MakeJpeg(16, 16, 4, [](int, int) {
                       return std::array<std::uint8_t, 3>{10, 20, 30};
                   });
               }},
        Damage{"NotJpeg",
               [](const Bytes&) {
                   const std::string text = "BM this is no picture at all";
                   return Bytes(text.begin(), text.end());
               }}),
    [](const testing::TestParamInfo<Damage>& param) { return param.param.name; });

// A header that reads well over scan data that does not: the size is known
// until the decode fails, and then the picture is empty.
TEST(Picture, CorruptScanEmptiesThePicture) {
    Bytes jpeg = BlocksJpeg(64, 48);
    const std::size_t scan = FindMarker(jpeg, 0xDA);
    ASSERT_NE(scan, std::string::npos);
    jpeg.resize(scan + 40);
    const platform::Picture picture(jpeg);
    EXPECT_EQ(picture.Width(), 64);
    EXPECT_TRUE(picture.Rgb().empty());
    EXPECT_EQ(picture.Width(), 0);
    EXPECT_EQ(picture.Height(), 0);
}

// The saved bitmap: both headers field by field, then bottom-up rows of
// blue, green, red.
TEST(SavePicture, WritesTheBitmapLayout) {
    TempFolder folder;
    const std::string path = folder / "texture.bmp";
    const Bytes jpeg = BlocksJpeg(32, 16);  // a picture only borrows its bytes
    const platform::Picture picture(jpeg);
    ASSERT_TRUE(platform::SavePicture(picture, path));

    const Bytes file = ReadFile(path);
    ASSERT_EQ(file.size(), 54u + 3u * 32u * 16u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(Read32(file, 2), file.size());
    EXPECT_EQ(Read32(file, 6), 0u);
    EXPECT_EQ(Read32(file, 10), 54u);
    EXPECT_EQ(Read32(file, 14), 40u);
    EXPECT_EQ(static_cast<std::int32_t>(Read32(file, 18)), 32);
    EXPECT_EQ(static_cast<std::int32_t>(Read32(file, 22)), 16);
    EXPECT_EQ(Read16(file, 26), 1);
    EXPECT_EQ(Read16(file, 28), 24);
    EXPECT_EQ(Read32(file, 30), 0u);
    EXPECT_EQ(Read32(file, 34), 3u * 32u * 16u);
    EXPECT_EQ(Read32(file, 38), 2835u);
    EXPECT_EQ(Read32(file, 42), 2835u);
    EXPECT_EQ(Read32(file, 46), 0u);
    EXPECT_EQ(Read32(file, 50), 0u);

    // Every pixel is the decoded one, from the bottom row up, in BGR order.
    const Bytes& rgb = picture.Rgb();
    for (int row = 0; row < 16; ++row) {
        for (int x = 0; x < 32; ++x) {
            const std::size_t at = 54 + static_cast<std::size_t>(row * 32 + x) * 3;
            const std::size_t from = static_cast<std::size_t>((15 - row) * 32 + x) * 3;
            ASSERT_EQ(file[at + 0], rgb[from + 2]) << row << "," << x;
            ASSERT_EQ(file[at + 1], rgb[from + 1]) << row << "," << x;
            ASSERT_EQ(file[at + 2], rgb[from + 0]) << row << "," << x;
        }
    }
    // And the known colours: the file starts with the picture's blue bottom
    // row and ends with its red top row, whose last pixels are green.
    EXPECT_GT(file[54 + 0], 240);  // blue
    EXPECT_LT(file[54 + 2], 15);   // red
    const std::size_t top = 54 + 15 * 32 * 3;
    EXPECT_GT(file[top + 2], 240);
    EXPECT_LT(file[top + 0], 15);
    EXPECT_GT(file[file.size() - 2], 240);  // green of the top row's last pixel
}

TEST(SavePicture, PadsRowsToFourBytes) {
    TempFolder folder;
    const std::string path = folder / "narrow.bmp";
    const Bytes jpeg = MakeJpeg(5, 3, 3, [](int, int) {
        return std::array<std::uint8_t, 3>{255, 255, 255};
    });
    const platform::Picture picture(jpeg);
    ASSERT_TRUE(platform::SavePicture(picture, path));
    const Bytes file = ReadFile(path);
    ASSERT_EQ(file.size(), 54u + 16u * 3u);
    EXPECT_EQ(Read32(file, 34), 16u * 3u);
    for (int row = 0; row < 3; ++row) {
        EXPECT_GT(file[54 + row * 16 + 14], 240);  // last pixel of the row
        EXPECT_EQ(file[54 + row * 16 + 15], 0);    // the filler byte
    }
}

// A picture that was never decoded is decoded straight into the file; one
// whose pixels are held is written from them. Both give the same bytes, for
// real photographs with subsampled colour as for grey pictures, rows that
// need padding and heights that are no multiple of the decoder's batch.
TEST(SavePicture, StreamedFileEqualsFileWrittenFromDecodedPixels) {
    auto noise = [](int x, int y) {
        const unsigned v = static_cast<unsigned>(x * 7919 + y * 104729) * 2654435761u;
        return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(v >> 24),
                                           static_cast<std::uint8_t>(v >> 16),
                                           static_cast<std::uint8_t>(v >> 8)};
    };
    struct Case {
        const char* name;
        Bytes jpeg;
    };
    const auto small = assets::PanoramaSmall();
    const Case cases[] = {
        {"PanoramaSmall", Bytes(small.begin(), small.end())},
        {"Colour37x21", MakeJpeg(37, 21, 3, noise)},
        {"Grey5x17", MakeJpeg(5, 17, 1, noise)},
        {"OneRow", MakeJpeg(9, 1, 3, noise)},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::Picture streamed(c.jpeg);
        ASSERT_TRUE(platform::SavePicture(streamed, folder / "streamed.bmp"));
        const platform::Picture held(c.jpeg);
        ASSERT_FALSE(held.Rgb().empty());
        ASSERT_TRUE(platform::SavePicture(held, folder / "held.bmp"));

        const Bytes file = ReadFile(folder / "streamed.bmp");
        const std::size_t stride = (static_cast<std::size_t>(held.Width()) * 3 + 3) & ~3u;
        EXPECT_EQ(file.size(), 54 + stride * static_cast<std::size_t>(held.Height()));
        EXPECT_TRUE(file == ReadFile(folder / "held.bmp")) << "the two files differ";
        // The streamed save keeps nothing from the decode: the picture still
        // decodes in full afterwards.
        EXPECT_EQ(streamed.Rgb(), held.Rgb());
    }
}

// Damage that only the decode finds, half way down the picture: the save
// fails, the picture becomes empty as after a failed Rgb(), and no half
// bitmap stays behind (a new file is removed, an older one is emptied).
TEST(SavePicture, DamageFoundWhileStreamingLeavesNoHalfBitmap) {
    Bytes jpeg = BlocksJpeg(64, 48);
    const std::size_t scan = FindMarker(jpeg, 0xDA);
    ASSERT_NE(scan, std::string::npos);
    jpeg.resize(scan + (jpeg.size() - scan) * 2 / 3);
    TempFolder folder;

    const platform::Picture fresh(jpeg);
    ASSERT_EQ(fresh.Width(), 64);
    EXPECT_FALSE(platform::SavePicture(fresh, folder / "new.bmp"));
    EXPECT_FALSE(std::filesystem::exists(folder / "new.bmp"));
    EXPECT_EQ(fresh.Width(), 0);
    EXPECT_TRUE(fresh.Rgb().empty());

    const std::string older = folder / "older.bmp";
    WriteFile(older, "an older file");
    EXPECT_FALSE(platform::SavePicture(platform::Picture(jpeg), older));
    EXPECT_TRUE(ReadFile(older).empty());
}

TEST(SavePicture, ReplacesAnOlderLongerFile) {
    TempFolder folder;
    const std::string path = folder / "texture.bmp";
    WriteFile(path, std::string(100000, 'x'));
    ASSERT_TRUE(platform::SavePicture(platform::Picture(BlocksJpeg(16, 16)), path));
    const Bytes file = ReadFile(path);
    EXPECT_EQ(file.size(), 54u + 3u * 16u * 16u);
    EXPECT_EQ(file[0], 'B');
}

TEST(SavePicture, NewFileIsPrivate) {
    TempFolder folder;
    const std::string path = folder / "texture.bmp";
    ASSERT_TRUE(platform::SavePicture(platform::Picture(BlocksJpeg(16, 16)), path));
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(SavePicture, EmptyPictureWritesNothing) {
    TempFolder folder;
    const std::string path = folder / "texture.bmp";
    EXPECT_FALSE(platform::SavePicture(platform::Picture(), path));
    const Bytes junk = {1, 2, 3};
    EXPECT_FALSE(platform::SavePicture(platform::Picture(junk), path));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(SavePicture, MissingFolderFails) {
    TempFolder folder;
    EXPECT_FALSE(platform::SavePicture(platform::Picture(BlocksJpeg(16, 16)),
                                       folder / "missing/texture.bmp"));
}

// What lies at the path is never written through: a symbolic link (its
// target stays as it was), a folder, a FIFO (and the call does not block).
TEST(SavePicture, RefusesWhatIsNotAPlainFile) {
    TempFolder folder;
    const Bytes jpeg = BlocksJpeg(16, 16);
    const platform::Picture picture(jpeg);

    const std::string target = folder / "target";
    WriteFile(target, "keep");
    const std::string link = folder / "link.bmp";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    EXPECT_FALSE(platform::SavePicture(picture, link));
    EXPECT_EQ(ReadFile(target), Bytes({'k', 'e', 'e', 'p'}));

    const std::string dangling = folder / "dangling.bmp";
    ASSERT_EQ(::symlink((folder / "nowhere").c_str(), dangling.c_str()), 0);
    EXPECT_FALSE(platform::SavePicture(picture, dangling));
    EXPECT_FALSE(std::filesystem::exists(folder / "nowhere"));

    const std::string sub = folder / "folder.bmp";
    ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
    EXPECT_FALSE(platform::SavePicture(picture, sub));

    const std::string fifo = folder / "fifo.bmp";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(platform::SavePicture(picture, fifo));
}

TEST(SavePicture, RefusesAFileOfAnotherOwner) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a file to another user";
    }
    TempFolder folder;
    const std::string path = folder / "texture.bmp";
    WriteFile(path, "theirs");
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(platform::SavePicture(platform::Picture(BlocksJpeg(16, 16)), path));
    EXPECT_EQ(ReadFile(path), Bytes({'t', 'h', 'e', 'i', 'r', 's'}));
}

TEST(SavePicture, RefusesAFileWithAnotherName) {
    // A hard link makes one file reachable by two names; writing through one
    // would change the other.
    TempFolder folder;
    const std::string other = folder / "other";
    WriteFile(other, "keep");
    const std::string path = folder / "texture.bmp";
    ASSERT_EQ(::link(other.c_str(), path.c_str()), 0);
    EXPECT_FALSE(platform::SavePicture(platform::Picture(BlocksJpeg(16, 16)), path));
    EXPECT_EQ(ReadFile(other), Bytes({'k', 'e', 'e', 'p'}));
}

}  // namespace
