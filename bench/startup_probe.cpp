// A preloaded library that times a process's start-up without any timing
// code in the process itself. It stands in front of the calls that mark the
// phases (JPEG decode, the bitmap file written and read back, the texture
// upload, the buffer swaps, and a few landmarks of the window-system set-up),
// stamps them with CLOCK_MONOTONIC and passes each call on to the real
// function. At the first swap after the upload that leaves a picture on a
// viewable window, it writes all stamps to the file named by
// QUINDRAL_BENCH_STAMPS.
//
// QUINDRAL_BENCH_SPAWN_NS carries the parent's stamp taken just before it
// started the process, so that start-up is measured from the real start.
//
// Output, one event a line: "<name> <monotonic ns> <a> <b>"; a and b carry
// what the event has to say (picture size, bytes, flags), else 0. The write
// calls on the bitmap file are timed too ("bmp_write_io": ns and bytes), so
// that a save that decodes straight into the file can be split into the
// decode and the writing.
// The interposed open() must be a plain function, not the fortified inline.
#undef _FORTIFY_SOURCE

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <jpeglib.h>

#include "bench/bench_clock.h"

namespace {

std::int64_t Now() {
    return bench::ClockNs(CLOCK_MONOTONIC);
}

struct Event {
    const char* name;
    std::int64_t time;
    long a;
    long b;
};

constexpr int kMaxEvents = 256;
Event events[kMaxEvents];
std::atomic<int> eventCount{0};
std::mutex writeMutex;
bool uploaded = false;
bool written = false;

long ReadStatusKilobytes(const char* field);

void Record(const char* name, std::int64_t time, long a = 0, long b = 0) {
    const int index = eventCount.fetch_add(1);
    if (index < kMaxEvents) {
        events[index] = {name, time, a, b};
    } else {
        eventCount.store(kMaxEvents);
    }
}

// The next definition of `name` after this library: the real function.
template <typename Function>
Function Next(const char* name) {
    void* symbol = dlsym(RTLD_NEXT, name);
    if (symbol == nullptr) {
        std::fprintf(stderr, "startup_probe: no next definition of %s\n", name);
        std::abort();
    }
    return reinterpret_cast<Function>(symbol);
}

// Inside an interposed function: `real` is the function it stands in for.
#define NEXT(name) static const auto real = Next<decltype(&::name)>(#name)

// The resident memory now, as an "rss" event that belongs to the event
// before it.
void RecordResident() {
    Record("rss", Now(), ReadStatusKilobytes("VmRSS"));
}

// Stamps a call: `beginName` at the span's making and `endName` at its end,
// both recorded at the end with a and b, then the resident memory when
// `resident`.
class Span {
public:
    Span(const char* beginName, const char* endName, bool resident, long a = 0, long b = 0)
        : beginName_(beginName), endName_(endName), resident_(resident), a_(a), b_(b) {}
    Span(const Span&) = delete;
    Span& operator=(const Span&) = delete;
    ~Span() {
        const std::int64_t end = Now();
        Record(beginName_, begin_, a_, b_);
        Record(endName_, end, a_, b_);
        if (resident_) {
            RecordResident();
        }
    }

private:
    const std::int64_t begin_ = Now();
    const char* beginName_;
    const char* endName_;
    bool resident_;
    long a_;
    long b_;
};

__attribute__((constructor)) void OnLoad() {
    Record("loaded", Now());
}

long ReadStatusKilobytes(const char* field) {
    std::FILE* file = std::fopen("/proc/self/status", "r");
    if (file == nullptr) {
        return 0;
    }
    char line[256];
    long value = 0;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            value = std::strtol(line + length + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(file);
    return value;
}

// Writes the stamps once: to a temporary name, then renamed, so that the
// reader never sees half a file.
void WriteStamps() {
    const char* path = std::getenv("QUINDRAL_BENCH_STAMPS");
    if (path == nullptr || written) {
        return;
    }
    written = true;
    Record("hwm_kb", Now(), ReadStatusKilobytes("VmHWM"), ReadStatusKilobytes("VmRSS"));
    char temporary[4096];
    std::snprintf(temporary, sizeof temporary, "%s.part", path);
    std::FILE* file = std::fopen(temporary, "w");
    if (file == nullptr) {
        return;
    }
    const char* spawn = std::getenv("QUINDRAL_BENCH_SPAWN_NS");
    std::fprintf(file, "spawn %lld 0 0\n", spawn != nullptr ? std::atoll(spawn) : 0LL);
    const int count = eventCount.load();
    for (int i = 0; i < count && i < kMaxEvents; ++i) {
        std::fprintf(file, "%s %lld %ld %ld\n", events[i].name,
                     static_cast<long long>(events[i].time), events[i].a, events[i].b);
    }
    std::fclose(file);
    std::rename(temporary, path);
}

// The temporary bitmap of the texture load: any ".bmp" file, or any file in
// the program's "tessiro" folder.
bool IsBitmapPath(const char* path) {
    if (path == nullptr) {
        return false;
    }
    const std::size_t length = std::strlen(path);
    return (length >= 4 && std::strcmp(path + length - 4, ".bmp") == 0) ||
           std::strstr(path, "/tessiro/") != nullptr;
}

// Descriptors of the bitmap that are open now: 1 written, 2 read.
constexpr int kMaxTracked = 16;
struct Tracked {
    int fd;
    int kind;
};
Tracked tracked[kMaxTracked];
std::atomic<int> trackedCount{0};
std::mutex trackedMutex;

void NoteOpen(const char* path, int flags, int fd, std::int64_t begin) {
    if (fd < 0 || !IsBitmapPath(path)) {
        return;
    }
    const bool writing = (flags & O_ACCMODE) != O_RDONLY;
    Record(writing ? "bmp_write_open" : "bmp_read_open", begin);
    std::lock_guard lock(trackedMutex);
    const int count = trackedCount.load();
    if (count < kMaxTracked) {
        tracked[count] = {fd, writing ? 1 : 2};
        trackedCount.store(count + 1);
    }
}

// The kind of a tracked descriptor, 0 when untracked; with `forget`, the
// descriptor is forgotten on the way.
int KindOf(int fd, bool forget = false) {
    if (trackedCount.load() == 0) {
        return 0;
    }
    std::lock_guard lock(trackedMutex);
    const int count = trackedCount.load();
    for (int i = 0; i < count; ++i) {
        if (tracked[i].fd == fd) {
            const int kind = tracked[i].kind;
            if (forget) {
                tracked[i] = tracked[count - 1];
                trackedCount.store(count - 1);
            }
            return kind;
        }
    }
    return 0;
}

// Time spent in write calls on the bitmap being written, and their bytes:
// with a streamed save these calls come in the middle of the decode.
std::atomic<std::int64_t> bitmapWriteNs{0};
std::atomic<std::int64_t> bitmapWriteBytes{0};

template <typename Call>
ssize_t TimedWrite(int fd, Call&& call) {
    if (KindOf(fd) != 1) {
        return call();
    }
    const std::int64_t begin = Now();
    const ssize_t result = call();
    bitmapWriteNs += Now() - begin;
    if (result > 0) {
        bitmapWriteBytes += result;
    }
    return result;
}

// Whether the window now shows a picture rather than a cleared or unpainted
// surface: some of five points (the centre and halfway to each corner) are
// neither black nor white. Read back from the server after the swap, so it is
// what is on the screen. The centre may be covered by a notice, hence more
// than one point.
bool ShowsPicture(Display* display, Drawable drawable, const XWindowAttributes& attributes) {
    const int w = attributes.width;
    const int h = attributes.height;
    if (w < 4 || h < 4) {
        return false;
    }
    const int points[5][2] = {{w / 2, h / 2},
                              {w / 4, h / 4},
                              {3 * w / 4, h / 4},
                              {w / 4, 3 * h / 4},
                              {3 * w / 4, 3 * h / 4}};
    for (const auto& point : points) {
        XImage* image = XGetImage(display, drawable, point[0], point[1], 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr) {
            continue;
        }
        const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        if (pixel != 0 && pixel != 0xFFFFFF) {
            return true;
        }
    }
    return false;
}

// The buffers of the current context, so that a difference in drawing cost
// can be told from a difference in what is drawn into: depth * 100 + stencil
// bits, and alpha * 100 + samples.
void RecordFramebuffer() {
    using GetIntegerv = void (*)(GLenum, GLint*);
    const auto get = reinterpret_cast<GetIntegerv>(dlsym(RTLD_DEFAULT, "glGetIntegerv"));
    if (get == nullptr) {
        return;
    }
    GLint depth = 0;
    GLint stencil = 0;
    GLint alpha = 0;
    GLint samples = 0;
    get(GL_DEPTH_BITS, &depth);
    get(GL_STENCIL_BITS, &stencil);
    get(GL_ALPHA_BITS, &alpha);
    get(GL_SAMPLES, &samples);
    Record("framebuffer", Now(), depth * 100 + stencil, alpha * 100 + samples);
}

// Inside an interposed open call: `mode`, the new file's mode from the
// optional argument after `flags`, which only a call that creates a file has.
#define READ_MODE(flags)                                              \
    mode_t mode = 0;                                                  \
    if (((flags)&O_CREAT) != 0 || ((flags)&O_TMPFILE) == O_TMPFILE) { \
        va_list arguments;                                            \
        va_start(arguments, flags);                                   \
        mode = static_cast<mode_t>(va_arg(arguments, unsigned int));  \
        va_end(arguments);                                            \
    }

template <typename Open>
int TimedOpen(const char* path, int flags, Open&& open) {
    const std::int64_t begin = Now();
    const int fd = open();
    NoteOpen(path, flags, fd, begin);
    return fd;
}

// The first call for the server's configs sets GLX up for the display and
// loads the OpenGL driver; whichever of these calls comes first is stamped.
bool glxCalled = false;

template <typename Call>
auto FirstGlxCall(Call&& call) {
    if (glxCalled) {
        return call();
    }
    glxCalled = true;
    const Span span("glx_begin", "glx_end", /*resident=*/true);
    return call();
}

}  // namespace

extern "C" {

// --- File calls: the bitmap written and read back ---

int open(const char* path, int flags, ...) {
    NEXT(open);
    READ_MODE(flags);
    return TimedOpen(path, flags, [&] { return real(path, flags, mode); });
}

int open64(const char* path, int flags, ...) {
    NEXT(open64);
    READ_MODE(flags);
    return TimedOpen(path, flags, [&] { return real(path, flags, mode); });
}

int openat(int dir, const char* path, int flags, ...) {
    NEXT(openat);
    READ_MODE(flags);
    return TimedOpen(path, flags, [&] { return real(dir, path, flags, mode); });
}

int openat64(int dir, const char* path, int flags, ...) {
    NEXT(openat64);
    READ_MODE(flags);
    return TimedOpen(path, flags, [&] { return real(dir, path, flags, mode); });
}

int close(int fd) {
    NEXT(close);
    const int kind = KindOf(fd, /*forget=*/true);
    const int result = real(fd);
    if (kind != 0) {
        const std::int64_t end = Now();
        if (kind == 1) {
            Record("bmp_write_io", end, static_cast<long>(bitmapWriteNs.exchange(0)),
                   static_cast<long>(bitmapWriteBytes.exchange(0)));
        }
        Record(kind == 1 ? "bmp_write_close" : "bmp_read_close", end);
        RecordResident();
    }
    return result;
}

ssize_t write(int fd, const void* data, size_t size) {
    NEXT(write);
    return TimedWrite(fd, [&] { return real(fd, data, size); });
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    NEXT(pwrite);
    return TimedWrite(fd, [&] { return real(fd, data, size, offset); });
}

ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset) {
    NEXT(pwrite64);
    return TimedWrite(fd, [&] { return real(fd, data, size, offset); });
}

// --- JPEG decode ---

boolean jpeg_start_decompress(j_decompress_ptr cinfo) {
    NEXT(jpeg_start_decompress);
    Record("decode_begin", Now(), static_cast<long>(cinfo->image_width),
           static_cast<long>(cinfo->image_height));
    return real(cinfo);
}

boolean jpeg_finish_decompress(j_decompress_ptr cinfo) {
    NEXT(jpeg_finish_decompress);
    const boolean result = real(cinfo);
    Record("decode_end", Now(), static_cast<long>(cinfo->output_width),
           static_cast<long>(cinfo->output_height));
    RecordResident();
    return result;
}

// --- OpenGL: the upload ---

void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                  GLint border, GLenum format, GLenum type, const void* pixels) {
    NEXT(glTexImage2D);
    {
        const Span span("upload_begin", "upload_end", /*resident=*/true, width, height);
        real(target, level, internalFormat, width, height, border, format, type, pixels);
    }
    if (width > 0 && height > 0) {
        uploaded = true;
    }
}

// --- Landmarks of the set-up ---

Display* XOpenDisplay(const char* name) {
    NEXT(XOpenDisplay);
    const Span span("display_begin", "display_end", /*resident=*/true);
    return real(name);
}

GLXFBConfig* glXChooseFBConfig(Display* display, int screen, const int* attributes, int* count) {
    NEXT(glXChooseFBConfig);
    return FirstGlxCall([&] { return real(display, screen, attributes, count); });
}

GLXFBConfig* glXGetFBConfigs(Display* display, int screen, int* count) {
    NEXT(glXGetFBConfigs);
    return FirstGlxCall([&] { return real(display, screen, count); });
}

GLXContext glXCreateNewContext(Display* display, GLXFBConfig config, int renderType,
                               GLXContext shareList, Bool direct) {
    NEXT(glXCreateNewContext);
    const Span span("context_begin", "context_end", /*resident=*/true);
    return real(display, config, renderType, shareList, direct);
}

GLXContext glXCreateContext(Display* display, XVisualInfo* visual, GLXContext shareList,
                            Bool direct) {
    NEXT(glXCreateContext);
    const Span span("context_begin", "context_end", /*resident=*/false);
    return real(display, visual, shareList, direct);
}

Bool glXMakeContextCurrent(Display* display, GLXDrawable draw, GLXDrawable read,
                           GLXContext context) {
    NEXT(glXMakeContextCurrent);
    const Span span("current_begin", "current_end", /*resident=*/true);
    return real(display, draw, read, context);
}

Bool glXMakeCurrent(Display* display, GLXDrawable drawable, GLXContext context) {
    NEXT(glXMakeCurrent);
    const Span span("current_begin", "current_end", /*resident=*/false);
    return real(display, drawable, context);
}

// --- The swaps: the first one after the upload that leaves the panorama on
// a viewable window ends the start-up ---

void glXSwapBuffers(Display* display, GLXDrawable drawable) {
    NEXT(glXSwapBuffers);
    const std::int64_t begin = Now();
    real(display, drawable);
    const std::int64_t end = Now();
    std::lock_guard lock(writeMutex);
    if (written) {
        return;
    }
    XWindowAttributes attributes{};
    const bool viewable = XGetWindowAttributes(display, drawable, &attributes) != 0 &&
                          attributes.map_state == IsViewable;
    const bool onScreen = uploaded && viewable && ShowsPicture(display, drawable, attributes);
    Record("swap_begin", begin, uploaded ? 1 : 0, viewable ? 1 : 0);
    Record("swap_end", end, uploaded ? 1 : 0, onScreen ? 1 : 0);
    if (onScreen) {
        RecordFramebuffer();
        WriteStamps();
    }
}

}  // extern "C"
