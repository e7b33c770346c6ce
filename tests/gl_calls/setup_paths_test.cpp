// The OpenGL set-up's own failure paths on real Mesa, with one fault put
// beneath it through linker-wrapped entry points: a server that lists more
// pixel formats than 16 bits can number ends in the set-up's notice; a
// context that is not made shows no box and the viewer comes up; an error
// inside the texture load stays there.
// Google Test first: X11's macros (None, Bool, Status) clash with its names.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glx.h>
#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/app.h"
#include "platform/opengl.h"
#include "tests/gl/viewer_fixture.h"
#include "tests/support/probe.h"
#include "tests/support/process.h"
#include "viewer/form1.h"

namespace {

// The one fault of a test; the wrapped calls pass everything else through.
enum class Fault {
    kNone,
    kManyPixelFormats,   // 32768 formats that no window can use come first
    kNoContext,          // glXCreateNewContext gives no context
    kMaxSizeThrows,      // asking for the largest texture size fails
    kNoPixelBlock,       // no memory for the pixel block (a large mapping)
    kGenTexturesThrows,  // no texture name can be made
    kUploadThrows,       // the upload fails
};

Fault gFault = Fault::kNone;
// How often a wrapped call put the fault in.
int gFaultsPut = 0;
int gContextsAsked = 0;

constexpr int kUnusablePixelFormats = 32768;
constexpr std::size_t kLargeMapping = std::size_t{1} << 20;

void Throw(Fault fault) {
    if (gFault == fault) {
        ++gFaultsPut;
        throw std::runtime_error("fault put in by the test");
    }
}

}  // namespace

extern "C" {
GLXFBConfig* __real_glXGetFBConfigs(Display* display, int screen, int* count);
GLXContext __real_glXCreateNewContext(Display* display, GLXFBConfig config, int renderType,
                                      GLXContext share, Bool direct);
void __real_glGetIntegerv(GLenum name, GLint* values);
void __real_glGenTextures(GLsizei count, GLuint* names);
void __real_glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                         GLsizei height, GLint border, GLenum format, GLenum type,
                         const void* pixels);
void* __real_mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset);

// The server's configs behind 32768 copies of one that draws on no window:
// every usable format then has a number beyond 16 bits.
GLXFBConfig* __wrap_glXGetFBConfigs(Display* display, int screen, int* count) {
    GLXFBConfig* configs = __real_glXGetFBConfigs(display, screen, count);
    if (gFault != Fault::kManyPixelFormats || configs == nullptr) {
        return configs;
    }
    std::optional<GLXFBConfig> unusable;
    for (int i = 0; i < *count && !unusable; ++i) {
        int drawables = 0;
        glXGetFBConfigAttrib(display, configs[i], GLX_DRAWABLE_TYPE, &drawables);
        if ((drawables & GLX_WINDOW_BIT) == 0) {
            unusable = configs[i];
        }
    }
    if (!unusable) {
        return configs;
    }
    const std::size_t total = kUnusablePixelFormats + static_cast<std::size_t>(*count);
    // The caller gives the list back with XFree, which is free.
    auto* padded = static_cast<GLXFBConfig*>(std::malloc(total * sizeof(GLXFBConfig)));
    for (std::size_t i = 0; i < total; ++i) {
        padded[i] = i < kUnusablePixelFormats ? *unusable : configs[i - kUnusablePixelFormats];
    }
    XFree(configs);
    *count = static_cast<int>(total);
    ++gFaultsPut;
    return padded;
}

GLXContext __wrap_glXCreateNewContext(Display* display, GLXFBConfig config, int renderType,
                                      GLXContext share, Bool direct) {
    ++gContextsAsked;
    if (gFault == Fault::kNoContext) {
        ++gFaultsPut;
        return nullptr;
    }
    return __real_glXCreateNewContext(display, config, renderType, share, direct);
}

void __wrap_glGetIntegerv(GLenum name, GLint* values) {
    if (name == GL_MAX_TEXTURE_SIZE) {
        Throw(Fault::kMaxSizeThrows);
    }
    __real_glGetIntegerv(name, values);
}

void __wrap_glGenTextures(GLsizei count, GLuint* names) {
    Throw(Fault::kGenTexturesThrows);
    __real_glGenTextures(count, names);
}

void __wrap_glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                         GLsizei height, GLint border, GLenum format, GLenum type,
                         const void* pixels) {
    Throw(Fault::kUploadThrows);
    __real_glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
}

void* __wrap_mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
    if (gFault == Fault::kNoPixelBlock && (flags & MAP_ANONYMOUS) != 0 && length >= kLargeMapping) {
        ++gFaultsPut;
        errno = ENOMEM;
        return MAP_FAILED;
    }
    return __real_mmap(address, length, protection, flags, fd, offset);
}
}

namespace {

using namespace std::chrono_literals;
using layertest::RunUntil;

constexpr char kTitle[] = "Quindral";

// Answers, with a real Enter, every box of the set-up that comes up while it
// watches, and keeps the titles of the boxes it answered.
class BoxAnswerer {
public:
    explicit BoxAnswerer(std::string displayName)
        : thread_([this, name = std::move(displayName)] { Watch(name); }) {}
    ~BoxAnswerer() { Stop(); }

    std::vector<std::string> Stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        return answered_;
    }

private:
    void Watch(const std::string& displayName) {
        // A connection of its own: the test's thread keeps using the probe.
        Display* display = XOpenDisplay(displayName.c_str());
        if (display == nullptr) {
            return;
        }
        std::set<Window> seen;
        const std::string fatalTitle = std::string("Fatal Error In ") + kTitle;
        while (!stop_) {
            for (const std::string& title : {std::string(kTitle), fatalTitle}) {
                for (Window box : testsupport::FindWindowsByTitle(display, title)) {
                    auto geometry = testsupport::GetGeometry(display, box);
                    if (seen.count(box) != 0 || !geometry || !geometry->viewable ||
                        testsupport::FocusWindow(display) != box) {
                        continue;
                    }
                    seen.insert(box);
                    answered_.push_back(title);
                    testsupport::Process key({"/usr/bin/xdotool", "key", "Return"},
                                             {{"DISPLAY", displayName}});
                    key.WaitExit(30s);
                }
            }
            std::this_thread::sleep_for(20ms);
        }
        XCloseDisplay(display);
    }

    std::atomic<bool> stop_{false};
    std::vector<std::string> answered_;
    std::thread thread_;
};

// The width and height of the bound texture's image; 0 x 0 when it has none.
std::pair<GLint, GLint> BoundTextureSize() {
    GLint width = -1;
    GLint height = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    return {width, height};
}

class SetupPathsTest : public layertest::ViewerTest {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        gFault = Fault::kNone;
        gFaultsPut = 0;
        gContextsAsked = 0;
        platform::App::SetTitle(kTitle);
        setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
    }
    void TearDown() override { gFault = Fault::kNone; }

    // Shows the viewer with `fault` in place; the status of the end of the
    // program when the set-up ended it.
    std::optional<int> ShowWith(Fault fault, Form1& form) {
        gFault = fault;
        try {
            form.Show();
        } catch (const layertest::Ended& ended) {
            return ended.status;
        }
        return std::nullopt;
    }

    // The set-up returned into the Load event, which went on to its end, and
    // the viewer runs: it is sized to the screen and its tour ticks.
    static void ExpectViewerRuns(Form1& form) {
        EXPECT_FALSE(platform::App::TaskVisible()) << "the Load event stopped after the set-up";
        EXPECT_TRUE(RunUntil([&] {
            return form.Picture1.ScaleWidth() == 1024 && form.Picture1.ScaleHeight() == 768;
        })) << "the viewer was not sized to the screen";
        const int ticks = form.viewState.tourTicks;
        EXPECT_TRUE(RunUntil([&] { return form.viewState.tourTicks >= ticks + 3; }))
            << "the tour does not tick";
    }

    testsupport::TempDir runtime_;
};

TEST_F(SetupPathsTest, APixelFormatNumberBeyondSixteenBitsEndsInTheSetUpsNotice) {
    Form1 form;
    BoxAnswerer answerer(Server().DisplayName());
    ::testing::internal::CaptureStderr();
    const std::optional<int> status = ShowWith(Fault::kManyPixelFormats, form);
    const std::string said = ::testing::internal::GetCapturedStderr();
    const std::vector<std::string> answered = answerer.Stop();
    ASSERT_GT(gFaultsPut, 0) << "the server's formats were read before the test";

    ASSERT_TRUE(status.has_value()) << "the set-up returned";
    EXPECT_NE(*status, 0);
    EXPECT_EQ(answered, std::vector<std::string>{kTitle}) << "exactly one box, the notice";
    EXPECT_NE(said.find("Hata Oluştu - "), std::string::npos) << said;
    EXPECT_EQ(said.find("Fatal Error"), std::string::npos) << said;
    // The set-up stopped at the pixel format: no format set, no context, no
    // texture, and nothing of the Load event after the set-up ran.
    EXPECT_EQ(platform::GetPixelFormat(form.Picture1.hDC()), 0);
    EXPECT_EQ(gContextsAsked, 0);
    EXPECT_FALSE(form.Foto_Orta_Mesaj.Visible() || form.Foto_Dusuk_Mesaj.Visible());
    EXPECT_TRUE(platform::App::TaskVisible());
}

TEST_F(SetupPathsTest, AContextThatIsNotMadeShowsNoBoxAndTheViewerComesUp) {
    Form1 form;
    BoxAnswerer answerer(Server().DisplayName());
    const std::optional<int> status = ShowWith(Fault::kNoContext, form);
    EXPECT_FALSE(status.has_value()) << "the program ended with " << status.value_or(0);
    ASSERT_EQ(gFaultsPut, 1);
    EXPECT_GT(platform::GetPixelFormat(form.Picture1.hDC()), 0);
    // The texture load ran: without a context the largest size reads 0,
    // which chooses the large panorama and its notice.
    EXPECT_TRUE(form.Foto_Orta_Mesaj.Visible());
    EXPECT_FALSE(form.Foto_Dusuk_Mesaj.Visible());
    EXPECT_TRUE(std::filesystem::is_empty(runtime_.Path())) << "the load did not tidy up";
    ExpectViewerRuns(form);
    EXPECT_TRUE(answerer.Stop().empty()) << "a box came up";
}

struct TextureFaultCase {
    const char* name;
    Fault fault;
    // The image that the bound texture holds afterwards.
    std::pair<GLint, GLint> image;
};

void PrintTo(const TextureFaultCase& c, std::ostream* out) {
    *out << c.name;
}

class TextureFaultTest : public SetupPathsTest,
                         public ::testing::WithParamInterface<TextureFaultCase> {};

// Each step of the load is tried whatever happened before it: the load
// returns into the set-up, no box comes up, the notice shows, the temporary
// file goes, and the viewer comes up.
TEST_P(TextureFaultTest, AnErrorInsideTheTextureLoadStaysThere) {
    const TextureFaultCase& c = GetParam();
    Form1 form;
    BoxAnswerer answerer(Server().DisplayName());
    const std::optional<int> status = ShowWith(c.fault, form);
    EXPECT_FALSE(status.has_value()) << "the program ended with " << status.value_or(0);
    ASSERT_GT(gFaultsPut, 0) << "the fault never came";
    EXPECT_EQ(gContextsAsked, 1);
    EXPECT_TRUE(form.Foto_Orta_Mesaj.Visible());
    EXPECT_FALSE(form.Foto_Dusuk_Mesaj.Visible());
    EXPECT_TRUE(std::filesystem::is_empty(runtime_.Path())) << "the temporary file was left";
    ExpectViewerRuns(form);
    EXPECT_EQ(BoundTextureSize(), c.image);
    EXPECT_TRUE(answerer.Stop().empty()) << "a box came up";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TextureFaultTest,
    ::testing::Values(
        // The largest size stays 0: the large panorama, loaded in full.
        TextureFaultCase{"LargestSizeUnknown", Fault::kMaxSizeThrows, {2048, 2048}},
        // No block, no pixels: the upload of an empty image leaves none.
        TextureFaultCase{"NoPixelBlock", Fault::kNoPixelBlock, {0, 0}},
        // Without a name of its own the image goes to the default texture.
        TextureFaultCase{"NoTextureName", Fault::kGenTexturesThrows, {2048, 2048}},
        TextureFaultCase{"UploadFails", Fault::kUploadThrows, {0, 0}}),
    [](const ::testing::TestParamInfo<TextureFaultCase>& param) {
        return std::string(param.param.name);
    });

}  // namespace
