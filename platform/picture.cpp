// The picture facility over libjpeg-turbo, and the bitmap writer.
#include "platform/picture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// Where decoded rows go. The decoder fills the rows of a batch through the
// pointers that Place gives, then hands the batch over to Take.
class RowTarget {
public:
    // Output colour order of the decoder for this target.
    virtual J_COLOR_SPACE ColourSpace() const = 0;
    // Row pointers for picture rows first .. first + count - 1 (top-down).
    virtual void Place(JDIMENSION first, JDIMENSION count, JSAMPROW* rows) = 0;
    // The batch is filled; false stops the decode.
    virtual bool Take(JDIMENSION first, JDIMENSION count) = 0;

protected:
    ~RowTarget() = default;
};

// The whole picture, rows top-down in red, green, blue, in a buffer that is
// already of the picture's size.
class RgbRows final : public RowTarget {
public:
    explicit RgbRows(std::vector<std::uint8_t>& pixels, std::size_t width)
        : pixels_(pixels), stride_(width * 3) {}
    J_COLOR_SPACE ColourSpace() const override { return JCS_RGB; }
    void Place(JDIMENSION first, JDIMENSION count, JSAMPROW* rows) override {
        for (JDIMENSION i = 0; i < count; ++i) {
            rows[i] = pixels_.data() + (first + i) * stride_;
        }
    }
    bool Take(JDIMENSION, JDIMENSION) override { return true; }

private:
    std::vector<std::uint8_t>& pixels_;
    std::size_t stride_;
};

// Rows are decoded this many at a time.
constexpr JDIMENSION kBatch = 16;

// One run of the decoder. Kept in one object so that the function holding the
// jump buffer has no local variables that a longjmp could leave stale.
struct JpegJob {
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    std::span<const std::uint8_t> jpeg;
    RowTarget* target = nullptr;  // null: read the header only
    bool targetFailed = false;    // the target stopped the decode, not the data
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

// Decodes into job.target in batches of rows, straight from libjpeg's
// scanline calls.
void ReadRows(JpegJob& job) {
    jpeg_decompress_struct& cinfo = job.cinfo;
    JSAMPROW rows[kBatch];
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION first = cinfo.output_scanline;
        JDIMENSION count = cinfo.output_height - first;
        if (count > kBatch) {
            count = kBatch;
        }
        job.target->Place(first, count, rows);
        for (JDIMENSION done = 0; done < count;) {
            const JDIMENSION got = jpeg_read_scanlines(&cinfo, rows + done, count - done);
            if (got == 0) {
                // The memory source never suspends, so no progress means bad data.
                OnJpegError(reinterpret_cast<j_common_ptr>(&cinfo));
            }
            done += got;
        }
        if (!job.target->Take(first, count)) {
            job.targetFailed = true;
            OnJpegError(reinterpret_cast<j_common_ptr>(&cinfo));
        }
    }
}

// Returns false when the bytes are no picture the facility can decode, or
// when the target stopped the decode; on success job.width and job.height
// are set and, when asked, the target has every row.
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
    if (job.target != nullptr) {
        cinfo.out_color_space = job.target->ColourSpace();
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

bool WriteAt(int fd, const std::uint8_t* data, std::size_t size, std::size_t offset) {
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (written == 0) {
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
        offset += static_cast<std::size_t>(written);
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
        if (!Reserve(rgb, width, height)) {
            Fail();
            return;
        }
        RgbRows target(rgb, static_cast<std::size_t>(width));
        if (!DecodeInto(target)) {
            return;
        }
        stage = Stage::kDecoded;
    }

    // Decodes the header-read picture into `target`. Damaged data fails the
    // picture; a target that stops the decode leaves it as it was.
    bool DecodeInto(RowTarget& target) {
        JpegJob job;
        job.jpeg = jpeg;
        job.target = &target;
        if (!RunJpeg(job)) {
            if (!job.targetFailed) {
                Fail();
            }
            return false;
        }
        if (job.width != width || job.height != height) {
            Fail();
            return false;
        }
        return true;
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

namespace {

constexpr std::size_t kBitmapHeaders = 14 + 40;

// The bitmap's row layout for a picture of the given size.
struct BitmapLayout {
    std::size_t width;
    std::size_t height;
    std::size_t row;     // pixel bytes of a row
    std::size_t stride;  // row plus its padding to four bytes
    std::size_t image;   // stride * height
};

BitmapLayout LayoutOf(int width, int height) {
    BitmapLayout layout{};
    layout.width = static_cast<std::size_t>(width);
    layout.height = static_cast<std::size_t>(height);
    layout.row = layout.width * 3;
    layout.stride = (layout.row + 3) & ~static_cast<std::size_t>(3);
    layout.image = layout.stride * layout.height;
    return layout;
}

bool WriteHeaders(int fd, const BitmapLayout& layout) {
    std::uint8_t out[kBitmapHeaders] = {};
    out[0] = 'B';
    out[1] = 'M';
    Put32(out + 2, static_cast<std::uint32_t>(kBitmapHeaders + layout.image));
    Put32(out + 10, kBitmapHeaders);
    std::uint8_t* info = out + 14;
    Put32(info + 0, 40);
    Put32(info + 4, static_cast<std::uint32_t>(layout.width));
    Put32(info + 8, static_cast<std::uint32_t>(layout.height));  // positive: rows bottom-up
    Put16(info + 12, 1);                                         // planes
    Put16(info + 14, 24);                                        // bits per pixel
    Put32(info + 16, 0);                                         // no compression
    Put32(info + 20, static_cast<std::uint32_t>(layout.image));
    Put32(info + 24, 2835);  // 72 dots per inch, in pixels per metre
    Put32(info + 28, 2835);
    // Colours used and important colours stay 0: there is no colour table.
    return WriteAt(fd, out, sizeof out, 0);
}

// Bitmap rows written a batch at a time from a small buffer. A batch of
// picture rows first .. first + count - 1 lies in the buffer bottom row
// first, which is its order in the file, so that it goes out in one write.
// The buffer's padding bytes stay zero.
class BitmapRows final : public RowTarget {
public:
    BitmapRows(int fd, const BitmapLayout& layout, std::vector<std::uint8_t>& buffer)
        : fd_(fd), layout_(layout), buffer_(buffer) {}
    J_COLOR_SPACE ColourSpace() const override { return JCS_EXT_BGR; }
    void Place(JDIMENSION, JDIMENSION count, JSAMPROW* rows) override {
        for (JDIMENSION i = 0; i < count; ++i) {
            rows[i] = Slot(count - 1 - i);
        }
    }
    bool Take(JDIMENSION first, JDIMENSION count) override {
        const std::size_t bottomFileRow = layout_.height - first - count;
        return WriteAt(fd_, buffer_.data(), count * layout_.stride,
                       kBitmapHeaders + bottomFileRow * layout_.stride);
    }
    std::uint8_t* Slot(std::size_t index) { return buffer_.data() + index * layout_.stride; }

private:
    int fd_;
    BitmapLayout layout_;
    std::vector<std::uint8_t>& buffer_;
};

// Writes rows that are already decoded: red, green, blue turned round into
// the batch buffer, then the same writes as a streamed decode makes.
bool WriteDecodedRows(BitmapRows& rows, const std::vector<std::uint8_t>& rgb,
                      const BitmapLayout& layout) {
    for (std::size_t first = 0; first < layout.height; first += kBatch) {
        const std::size_t count = std::min<std::size_t>(kBatch, layout.height - first);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* from = rgb.data() + (first + i) * layout.row;
            std::uint8_t* to = rows.Slot(count - 1 - i);
            for (std::size_t x = 0; x < layout.width; ++x, from += 3, to += 3) {
                to[0] = from[2];
                to[1] = from[1];
                to[2] = from[0];
            }
        }
        if (!rows.Take(static_cast<JDIMENSION>(first), static_cast<JDIMENSION>(count))) {
            return false;
        }
    }
    return true;
}

// Opens the file for writing without following a symbolic link, creating it
// with mode 0600 when it is not there; `created` tells which. -1 when the
// path cannot be opened.
int OpenForWriting(const std::string& path, bool& created) {
    // O_NONBLOCK keeps a FIFO at the path from blocking the open; it has no
    // effect on a regular file. O_EXCL also refuses a symbolic link, even a
    // dangling one.
    constexpr int kFlags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    int fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
    created = fd >= 0;
    if (fd < 0 && errno == EEXIST) {
        fd = ::open(path.c_str(), kFlags);
    }
    return fd;
}

// Takes back a file that a failed save created, as long as the path still
// names that file.
void RemoveCreated(int fd, const std::string& path) {
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
        opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
        ::unlink(path.c_str());
    }
}

}  // namespace

bool SavePicture(const Picture& picture, const std::string& path) {
    if (!picture.state_) {
        return false;
    }
    Picture::State& state = *picture.state_;
    state.ReadHeader();
    if (state.stage != Picture::State::Stage::kHeaderRead &&
        state.stage != Picture::State::Stage::kDecoded) {
        return false;
    }
    const BitmapLayout layout = LayoutOf(state.width, state.height);
    std::vector<std::uint8_t> buffer;
    try {
        buffer.resize(std::min<std::size_t>(kBatch, layout.height) * layout.stride);
    } catch (const std::bad_alloc&) {
        return false;
    }

    bool created = false;
    const int fd = OpenForWriting(path, created);
    if (fd < 0) {
        return false;
    }
    // No O_TRUNC: a file that is there is checked before it is emptied.
    struct stat status {};
    const bool ours = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                      status.st_uid == ::geteuid() && status.st_nlink == 1;
    bool ok = ours && ::ftruncate(fd, 0) == 0 && WriteHeaders(fd, layout);
    if (ok) {
        BitmapRows rows(fd, layout, buffer);
        ok = state.stage == Picture::State::Stage::kDecoded
                 ? WriteDecodedRows(rows, state.rgb, layout)
                 : state.DecodeInto(rows);
    }
    // Half a bitmap is worse than none: a file that was there is left
    // empty, one made here is removed.
    if (!ok && ours && ::ftruncate(fd, 0) == 0 && created) {
        RemoveCreated(fd, path);
    }
    if (::close(fd) != 0) {
        ok = false;
    }
    return ok;
}

}  // namespace platform
