// The picture facility over libjpeg-turbo, and the bitmap writer.
#include "platform/picture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstddef>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <cstring>
#include <new>

#include <jpeglib.h>

namespace platform {

namespace {

// Pictures larger than this are refused before any pixel memory is taken:
// far above anything the program carries, far below what would exhaust memory.
constexpr long long kMaxPixels = 1LL << 26;

// libjpeg's error manager with a way back out. The default one prints and
// calls exit(); ours jumps back to the decode and the picture stays empty.
struct JpegErrors {
    jpeg_error_mgr base;
    std::jmp_buf failed;
};

[[noreturn]] void OnJpegError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->failed, 1);
}

// A warning means damaged data (a truncated stream, a corrupt scan). libjpeg
// would carry on and fill in grey; we would rather show nothing.
void OnJpegMessage(j_common_ptr cinfo, int level) {
    if (level < 0) {
        OnJpegError(cinfo);
    }
}

void SilenceJpegOutput(j_common_ptr) {}

// One run of the decoder. Kept in one object so that the function holding the
// jump buffer has no local variables that a longjmp could leave stale.
struct JpegJob {
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    std::span<const std::uint8_t> jpeg;
    std::vector<std::uint8_t>* pixels = nullptr;  // null: read the header only
    int width = 0;
    int height = 0;
};

// A header the facility can decode: 8-bit samples, three colour components
// (or grey, which is widened to RGB), and a size within bounds.
bool Acceptable(const jpeg_decompress_struct& cinfo) {
    const bool colour = cinfo.num_components == 3 &&
                        (cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_RGB);
    const bool grey = cinfo.num_components == 1 && cinfo.jpeg_color_space == JCS_GRAYSCALE;
    const long long pixels =
        static_cast<long long>(cinfo.image_width) * static_cast<long long>(cinfo.image_height);
    return (colour || grey) && cinfo.data_precision == 8 && pixels > 0 && pixels <= kMaxPixels;
}

// Decodes into job.pixels straight from libjpeg's scanline calls: rows go
// directly to their place in the final buffer.
void ReadRows(JpegJob& job) {
    jpeg_decompress_struct& cinfo = job.cinfo;
    std::uint8_t* const data = job.pixels->data();
    const std::size_t stride = static_cast<std::size_t>(cinfo.output_width) * 3;
    constexpr JDIMENSION kBatch = 16;
    JSAMPROW rows[kBatch];
    while (cinfo.output_scanline < cinfo.output_height) {
        JDIMENSION count = cinfo.output_height - cinfo.output_scanline;
        if (count > kBatch) {
            count = kBatch;
        }
        for (JDIMENSION i = 0; i < count; ++i) {
            rows[i] = data + (cinfo.output_scanline + i) * stride;
        }
        if (jpeg_read_scanlines(&cinfo, rows, count) == 0) {
            // The memory source never suspends, so no progress means bad data.
            OnJpegError(reinterpret_cast<j_common_ptr>(&cinfo));
        }
    }
}

// Returns false when the bytes are no picture the facility can decode; on
// success job.width and job.height are set and, when asked, job.pixels holds
// the rows.
bool RunJpeg(JpegJob& job) {
    jpeg_decompress_struct& cinfo = job.cinfo;
    cinfo.err = jpeg_std_error(&job.errors.base);
    job.errors.base.error_exit = OnJpegError;
    job.errors.base.emit_message = OnJpegMessage;
    job.errors.base.output_message = SilenceJpegOutput;
    cinfo.mem = nullptr;  // lets the failure path tell a half-made decoder
    if (setjmp(job.errors.failed) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, job.jpeg.data(), static_cast<unsigned long>(job.jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    if (!Acceptable(cinfo)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    job.width = static_cast<int>(cinfo.image_width);
    job.height = static_cast<int>(cinfo.image_height);
    if (job.pixels != nullptr) {
        cinfo.out_color_space = JCS_RGB;
        jpeg_start_decompress(&cinfo);
        if (cinfo.output_components != 3 || cinfo.output_width != cinfo.image_width ||
            cinfo.output_height != cinfo.image_height) {
            jpeg_destroy_decompress(&cinfo);
            return false;
        }
        ReadRows(job);
        jpeg_finish_decompress(&cinfo);
    }
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Reserves the pixel buffer outside libjpeg's calls, so that an allocation
// failure never has to cross them.
bool Reserve(std::vector<std::uint8_t>& pixels, int width, int height) {
    try {
        pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

void Put16(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::uint8_t* at, std::uint32_t value) {
    Put16(at, value);
    Put16(at + 2, value >> 16);
}

}  // namespace

struct Picture::State {
    enum class Stage { kUnread, kHeaderRead, kDecoded, kFailed };

    std::span<const std::uint8_t> jpeg;
    Stage stage = Stage::kUnread;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    void Fail() {
        stage = Stage::kFailed;
        width = 0;
        height = 0;
        rgb = {};
    }

    void ReadHeader() {
        if (stage != Stage::kUnread) {
            return;
        }
        JpegJob job;
        job.jpeg = jpeg;
        if (jpeg.empty() || !RunJpeg(job)) {
            Fail();
            return;
        }
        width = job.width;
        height = job.height;
        stage = Stage::kHeaderRead;
    }

    void Decode() {
        ReadHeader();
        if (stage != Stage::kHeaderRead) {
            return;
        }
        JpegJob job;
        job.jpeg = jpeg;
        job.pixels = &rgb;
        if (!Reserve(rgb, width, height) || !RunJpeg(job) || job.width != width ||
            job.height != height) {
            Fail();
            return;
        }
        stage = Stage::kDecoded;
    }
};

Picture::Picture() = default;

Picture::Picture(std::span<const std::uint8_t> jpeg) : state_(std::make_unique<State>()) {
    state_->jpeg = jpeg;
}

Picture::~Picture() = default;
Picture::Picture(Picture&&) noexcept = default;
Picture& Picture::operator=(Picture&&) noexcept = default;

int Picture::Width() const {
    if (!state_) {
        return 0;
    }
    state_->ReadHeader();
    return state_->width;
}

int Picture::Height() const {
    if (!state_) {
        return 0;
    }
    state_->ReadHeader();
    return state_->height;
}

bool Picture::Empty() const {
    return Width() == 0 || Height() == 0;
}

const std::vector<std::uint8_t>& Picture::Rgb() const {
    static const std::vector<std::uint8_t> kNone;
    if (!state_) {
        return kNone;
    }
    state_->Decode();
    return state_->rgb;
}

bool SavePicture(const Picture& picture, const std::string& path) {
    const std::vector<std::uint8_t>& rgb = picture.Rgb();
    if (rgb.empty()) {
        return false;
    }
    const std::size_t width = static_cast<std::size_t>(picture.Width());
    const std::size_t height = static_cast<std::size_t>(picture.Height());
    const std::size_t row = width * 3;
    const std::size_t stride = (row + 3) & ~static_cast<std::size_t>(3);
    constexpr std::size_t kHeaders = 14 + 40;
    const std::size_t image = stride * height;
    const std::size_t total = kHeaders + image;

    // The whole file in one buffer, written with as few calls as the kernel
    // allows.
    std::unique_ptr<std::uint8_t[]> file;
    try {
        file = std::make_unique_for_overwrite<std::uint8_t[]>(total);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::uint8_t* out = file.get();
    std::memset(out, 0, kHeaders);
    out[0] = 'B';
    out[1] = 'M';
    Put32(out + 2, static_cast<std::uint32_t>(total));
    Put32(out + 10, kHeaders);
    std::uint8_t* info = out + 14;
    Put32(info + 0, 40);
    Put32(info + 4, static_cast<std::uint32_t>(width));
    Put32(info + 8, static_cast<std::uint32_t>(height));  // positive: rows bottom-up
    Put16(info + 12, 1);                                  // planes
    Put16(info + 14, 24);                                 // bits per pixel
    Put32(info + 16, 0);                                  // no compression
    Put32(info + 20, static_cast<std::uint32_t>(image));
    Put32(info + 24, 2835);  // 72 dots per inch, in pixels per metre
    Put32(info + 28, 2835);
    // Colours used and important colours stay 0: there is no colour table.

    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* from = rgb.data() + (height - 1 - y) * row;
        std::uint8_t* to = out + kHeaders + y * stride;
        for (std::size_t x = 0; x < width; ++x, from += 3, to += 3) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
        std::memset(to, 0, stride - row);
    }

    // No O_TRUNC: a file that is there is checked before it is emptied.
    // O_NONBLOCK keeps a FIFO at the path from blocking the open; it has no
    // effect on a regular file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                          S_IRUSR | S_IWUSR);
    if (fd < 0) {
        return false;
    }
    struct stat status {};
    const bool ours = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                      status.st_uid == ::geteuid() && status.st_nlink == 1;
    bool ok = ours && ::ftruncate(fd, 0) == 0 && WriteAll(fd, out, total);
    if (::close(fd) != 0) {
        ok = false;
    }
    return ok;
}

}  // namespace platform
