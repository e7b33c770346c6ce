// The bare baseline for the benchmark: the least that shows the panorama on
// the sphere at the full size of a 1920x1080 screen, with plain Xlib, GLX and
// libjpeg-turbo and no project code but the stored JPEG and the sphere's
// geometry. One process, one thread: open a GLX window, decode the panorama
// straight into bottom-up blue-green-red rows, upload it, compile the sphere
// into a display list, then draw in a loop of glCallList and glXSwapBuffers.
//
//   baseline                      draws until it is ended (start-up runs)
//   baseline --frames N --out F   after warm-up, times N frames and writes
//                                 "frame <wall ns> <cpu ns>" lines to F
//            [--x-writes W]       and "frame <frames> <X flushes>" to W
#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "assets/embedded.h"
#include "bench/bench_clock.h"
#include "bench/x_writes.h"
#include "renderer/sphere_geometry.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kWarmUpFrames = 30;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "baseline: %s\n", what);
    std::exit(1);
}

// The config the program asks for: double-buffered RGBA with 8 bits a colour
// channel and a 24-bit depth buffer, on a 24-bit TrueColor visual; without
// alpha and stencil when the server has such a config.
GLXFBConfig ChooseConfig(Display* display, XVisualInfo** visualOut) {
    const int attributes[] = {GLX_X_RENDERABLE,
                              True,
                              GLX_DRAWABLE_TYPE,
                              GLX_WINDOW_BIT,
                              GLX_RENDER_TYPE,
                              GLX_RGBA_BIT,
                              GLX_X_VISUAL_TYPE,
                              GLX_TRUE_COLOR,
                              GLX_DOUBLEBUFFER,
                              True,
                              GLX_RED_SIZE,
                              8,
                              GLX_GREEN_SIZE,
                              8,
                              GLX_BLUE_SIZE,
                              8,
                              GLX_DEPTH_SIZE,
                              24,
                              None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
    if (configs == nullptr || count == 0) {
        Fail("no double-buffered RGB config with a depth buffer");
    }
    GLXFBConfig chosen = nullptr;
    XVisualInfo* chosenVisual = nullptr;
    int chosenScore = -1;
    for (int i = 0; i < count; ++i) {
        XVisualInfo* visual = glXGetVisualFromFBConfig(display, configs[i]);
        if (visual == nullptr) {
            continue;
        }
        int alpha = 0;
        int stencil = 0;
        int depth = 0;
        glXGetFBConfigAttrib(display, configs[i], GLX_ALPHA_SIZE, &alpha);
        glXGetFBConfigAttrib(display, configs[i], GLX_STENCIL_SIZE, &stencil);
        glXGetFBConfigAttrib(display, configs[i], GLX_DEPTH_SIZE, &depth);
        if (visual->depth != 24) {
            XFree(visual);
            continue;
        }
        const int score = (alpha == 0) + (stencil == 0) + (depth == 24);
        if (score > chosenScore) {
            if (chosenVisual != nullptr) {
                XFree(chosenVisual);
            }
            chosen = configs[i];
            chosenVisual = visual;
            chosenScore = score;
        } else {
            XFree(visual);
        }
    }
    XFree(configs);
    if (chosen == nullptr) {
        Fail("no config on a 24-bit visual");
    }
    *visualOut = chosenVisual;
    return chosen;
}

// A full-screen window at the top-left corner that no window manager moves.
Window OpenWindow(Display* display, XVisualInfo* visual) {
    const Window root = RootWindow(display, visual->screen);
    XSetWindowAttributes attributes{};
    attributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    attributes.background_pixmap = None;
    attributes.border_pixel = 0;
    attributes.override_redirect = True;
    attributes.event_mask = StructureNotifyMask | ExposureMask;
    const Window window = XCreateWindow(
        display, root, 0, 0, kWidth, kHeight, 0, visual->depth, InputOutput, visual->visual,
        CWColormap | CWBackPixmap | CWBorderPixel | CWOverrideRedirect | CWEventMask, &attributes);
    XMapWindow(display, window);
    return window;
}

void WaitMapped(Display* display, Window window) {
    XEvent event;
    do {
        XWindowEvent(display, window, StructureNotifyMask, &event);
    } while (event.type != MapNotify);
}

// The panorama decoded by libjpeg-turbo straight into blue-green-red rows,
// bottom row first, as the texture takes them.
std::unique_ptr<std::uint8_t[]> DecodePanorama(int& width, int& height) {
    const auto jpeg = assets::PanoramaLarge();
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);  // errors end the process: fine here
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    width = static_cast<int>(cinfo.output_width);
    height = static_cast<int>(cinfo.output_height);
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    if (stride % 4 != 0) {
        Fail("panorama rows would need padding");
    }
    auto pixels = std::make_unique_for_overwrite<std::uint8_t[]>(stride * height);
    constexpr JDIMENSION kBatch = 16;  // two rows of 8x8 blocks at 2x2 subsampling
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[kBatch];
        const JDIMENSION count = std::min(kBatch, cinfo.output_height - cinfo.output_scanline);
        for (JDIMENSION i = 0; i < count; ++i) {
            rows[i] = pixels.get() + (height - 1 - (cinfo.output_scanline + i)) * stride;
        }
        jpeg_read_scanlines(&cinfo, rows, count);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return pixels;
}

void CompileSphere() {
    static renderer::SphereGeometry sphere;
    renderer::BuildSphere(sphere);
    glNewList(1, GL_COMPILE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (const renderer::SphereBand& band : sphere) {
        glBegin(GL_QUAD_STRIP);
        glColor3f(1, 1, 1);
        for (const renderer::SphereVertex& vertex : band) {
            glTexCoord2f(vertex.s, vertex.t);
            glVertex3f(vertex.x, vertex.y, vertex.z);
        }
        glEnd();
    }
    glEndList();
}

void Frame(Display* display, Window window) {
    glCallList(1);
    glXSwapBuffers(display, window);
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 0;
    std::string out;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--frames") == 0) {
            frames = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--out") == 0) {
            out = argv[i + 1];
        }
    }

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        Fail("cannot open the display");
    }
    XVisualInfo* visual = nullptr;
    const GLXFBConfig config = ChooseConfig(display, &visual);
    const Window window = OpenWindow(display, visual);
    XFree(visual);
    const GLXContext context = glXCreateNewContext(display, config, GLX_RGBA_TYPE, nullptr, True);
    if (context == nullptr) {
        Fail("no GLX context");
    }
    glXMakeContextCurrent(display, window, window, context);

    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glShadeModel(GL_FLAT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);

    {
        int width = 0;
        int height = 0;
        const auto pixels = DecodePanorama(width, height);
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_BGR, GL_UNSIGNED_BYTE,
                     pixels.get());
    }  // the decoded rows go as soon as OpenGL holds its copy

    CompileSphere();
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(100, static_cast<double>(kWidth) / kHeight, 1, 100000);
    gluLookAt(0, 0, 18, 0, 0, 0, 0, 1, 0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glScalef(0.6f, 0.6f, 0.6f);

    WaitMapped(display, window);
    Frame(display, window);  // the first frame with the panorama on screen

    if (frames <= 0) {
        for (;;) {
            Frame(display, window);
        }
    }
    std::printf("renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    for (int i = 0; i < kWarmUpFrames; ++i) {
        Frame(display, window);
    }
    std::vector<bench::FrameTime> times;
    times.reserve(static_cast<std::size_t>(frames));
    const bool counting = bench::StartCountingXWrites();
    for (int i = 0; i < frames; ++i) {
        times.push_back(bench::TimeFrame([&] { Frame(display, window); }));
    }
    const long long xWrites = bench::XWrites();
    bool written = bench::WriteFrameTimes(out, "frame", times, /*append=*/false);
    if (const std::string xWritesOut = bench::XWritesOut(argc, argv); !xWritesOut.empty()) {
        written = counting && bench::WriteXWrites(xWritesOut, "frame", frames, xWrites) && written;
    }
    glXMakeContextCurrent(display, None, None, nullptr);
    glXDestroyContext(display, context);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return written ? 0 : 1;
}
