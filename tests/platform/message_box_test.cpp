// The message box against a real Xvfb, with and without openbox. Each box
// runs in a forked child (it blocks until answered); the test looks at it
// from the probe connection and answers it with real keys and clicks.
// Google Test first: X11's macros (None, Bool, Status) clash with its names.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/app.h"
#include "platform/types.h"
#include "platform/x11/connection.h"
#include "tests/support/probe.h"
#include "tests/support/process.h"
#include "tests/support/xdotool.h"
#include "tests/support/xserver.h"

namespace {

using namespace std::chrono_literals;
using testsupport::Geometry;
using testsupport::Image;
using testsupport::Rgb;
using testsupport::TempDir;
using testsupport::Xdotool;
using testsupport::XServer;

// A forked child of the test with its stderr in a file. The child's exit
// status is what `body` returns.
class Child {
public:
    Child(const TempDir& folder, const std::function<int()>& body)
        : errorPath_(folder.Path() + "/stderr") {
        std::fflush(nullptr);
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            // Ends with the test, also when the test crashes.
            if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) {
                _exit(127);
            }
            int fd = open(errorPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 2);
            close(fd);
            int status = body();
            std::fflush(stderr);
            _exit(status);
        }
    }
    ~Child() {
        if (!status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The exit status once the child has ended within the timeout.
    std::optional<int> Wait(std::chrono::milliseconds timeout = 60s) {
        testsupport::WaitUntil(
            [&] {
                int status = 0;
                if (!status_ && waitpid(pid_, &status, WNOHANG) == pid_) {
                    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                }
                return status_.has_value();
            },
            timeout);
        return status_;
    }

    std::string Stderr() const {
        std::ifstream in(errorPath_, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string errorPath_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Opens the layer's connection in the child and shows a box.
std::function<int()> ShowBox(std::string text, int style, std::string title) {
    return [=] {
        if (!platform::x11::Open()) {
            return 100;
        }
        return platform::MsgBox(text, style, title);
    };
}

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override { server_.ExportDisplay(); }

    // The box's window once it is on the screen and holds the keyboard.
    Window WaitForBox(const std::string& title) {
        Window box = None;
        bool shown = testsupport::WaitUntil([&] {
            auto found = testsupport::FindWindowByTitle(server_.Probe(), title);
            if (!found) {
                return false;
            }
            box = *found;
            auto geometry = testsupport::GetGeometry(server_.Probe(), box);
            return geometry && geometry->viewable;
        });
        EXPECT_TRUE(shown) << "no box titled " << title;
        EXPECT_TRUE(testsupport::WaitUntil([&] {
            return testsupport::FocusWindow(server_.Probe()) == box;
        })) << "the box takes the keyboard";
        return box;
    }

    // Waits until the box has its button drawn (the last thing drawn) and
    // returns the screenshot.
    Image WaitForDrawing(Window box) {
        Image image;
        testsupport::WaitUntil([&] {
            image = testsupport::Capture(server_.Probe(), box);
            return ButtonArea(image).has_value();
        });
        return image;
    }

    // The bounds of the OK button's blue frame: left, top, right, bottom.
    static std::optional<std::array<int, 4>> ButtonArea(const Image& image) {
        std::array<int, 4> area{image.width, image.height, -1, -1};
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                if (testsupport::ColourDistance(image.At(x, y), Rgb{0x00, 0x78, 0xD7}) <= 8) {
                    area = {std::min(area[0], x), std::min(area[1], y), std::max(area[2], x),
                            std::max(area[3], y)};
                }
            }
        }
        if (area[2] - area[0] < 20 || area[3] - area[1] < 10) {
            return std::nullopt;
        }
        return area;
    }

    static int CountPixels(const Image& image, const std::function<bool(Rgb)>& test) {
        int count = 0;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                count += test(image.At(x, y)) ? 1 : 0;
            }
        }
        return count;
    }

    static bool Red(Rgb c) { return c.r > 180 && c.g < 80 && c.b < 80; }
    static bool Dark(Rgb c) { return c.r < 80 && c.g < 80 && c.b < 80; }

    XServer server_;
    TempDir folder_;
};

// On a bare X server: the box is centred, fixed in size, a dialog, takes the
// keyboard itself, shows its text, and a real Enter answers it. The text also
// goes to stderr.
TEST_F(MessageBoxTest, ShowsTitleAndTextAndReturnsOnEnter) {
    Child child(folder_, ShowBox("Fatal Error: Could not retrieve pixel format!", 16,
                                 "Fatal Error In Quindral"));
    Window box = WaitForBox("Fatal Error In Quindral");
    Display* probe = server_.Probe();
    Image image = WaitForDrawing(box);
    EXPECT_GT(CountPixels(image, Dark), 80) << "text pixels";
    EXPECT_GT(CountPixels(image, Red), 200) << "the stop icon";

    auto geometry = testsupport::GetGeometry(probe, box);
    ASSERT_TRUE(geometry);
    EXPECT_LE(std::abs(geometry->x + geometry->width / 2 - 512), 1);
    EXPECT_LE(std::abs(geometry->y + geometry->height / 2 - 384), 1);
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(probe, box, &hints, &supplied));
    EXPECT_TRUE(hints.flags & PMinSize);
    EXPECT_TRUE(hints.flags & PMaxSize);
    EXPECT_EQ(hints.min_width, geometry->width);
    EXPECT_EQ(hints.max_width, geometry->width);
    EXPECT_EQ(hints.min_height, geometry->height);
    EXPECT_EQ(hints.max_height, geometry->height);
    auto types = testsupport::AtomListProperty(probe, box, "_NET_WM_WINDOW_TYPE");
    EXPECT_EQ(types, std::vector<std::string>{"_NET_WM_WINDOW_TYPE_DIALOG"});
    auto protocols = testsupport::AtomListProperty(probe, box, "WM_PROTOCOLS");
    EXPECT_NE(std::find(protocols.begin(), protocols.end(), "WM_DELETE_WINDOW"), protocols.end());
    EXPECT_EQ(testsupport::TextProperty(probe, box, "_NET_WM_NAME"), "Fatal Error In Quindral");

    ASSERT_TRUE(Xdotool(server_, {"key", "Return"}));
    EXPECT_EQ(child.Wait(), platform::IDOK);
    EXPECT_EQ(child.Stderr(),
              "Fatal Error In Quindral: Fatal Error: Could not retrieve pixel format!\n");
    EXPECT_FALSE(testsupport::FindWindowByTitle(probe, "Fatal Error In Quindral"));
}

TEST_F(MessageBoxTest, OtherKeysAndAClickAndACloseRequestAnswerIt) {
    struct Case {
        const char* name;
        std::function<void(Window box, const Image& image)> answer;
    };
    const std::vector<Case> cases = {
        {"KP_Enter",
         [&](Window, const Image&) {
             Xdotool(server_, {"key", "KP_Enter"});
         }},
        {"space",
         [&](Window, const Image&) {
             Xdotool(server_, {"key", "space"});
         }},
        {"Escape",
         [&](Window, const Image&) {
             Xdotool(server_, {"key", "Escape"});
         }},
        {"click on OK",
         [&](Window box, const Image& image) {
             auto area = ButtonArea(image);
             ASSERT_TRUE(area);
             Xdotool(server_, {"mousemove", "--window", std::to_string(box),
                                  std::to_string(((*area)[0] + (*area)[2]) / 2),
                                  std::to_string(((*area)[1] + (*area)[3]) / 2), "click", "1"});
         }},
        {"close request",
         [&](Window box, const Image&) { testsupport::SendCloseRequest(server_.Probe(), box); }},
        {"destroyed by another client",
         [&](Window box, const Image&) {
             XDestroyWindow(server_.Probe(), box);
             XSync(server_.Probe(), False);
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::string title = std::string("Box answered by ") + test.name;
        Child child(folder_, ShowBox("Press a key.", 0, title));
        Window box = WaitForBox(title);
        Image image = WaitForDrawing(box);
        EXPECT_EQ(CountPixels(image, Red), 0) << "no icon without the critical style";
        test.answer(box, image);
        EXPECT_EQ(child.Wait(), platform::IDOK);
        // Only the box's own line: no X error report.
        EXPECT_EQ(child.Stderr(), title + ": Press a key.\n");
    }
}

// While the box is up, events of the program's other windows stay queued for
// the main loop.
TEST_F(MessageBoxTest, ServesItsOwnWindowAlone) {
    Child child(folder_, [] {
        if (!platform::x11::Open()) {
            return 100;
        }
        Display* display = platform::x11::display();
        Window other = XCreateSimpleWindow(display, platform::x11::root(), 0, 0, 10, 10, 0, 0, 0);
        XStoreName(display, other, "other window");
        XSync(display, False);
        int result = platform::MsgBox("Wait.", 0, "Modal box");
        XEvent event;
        bool kept = XCheckTypedWindowEvent(display, other, ClientMessage, &event) &&
                    event.xclient.data.l[0] == 4242;
        return result == platform::IDOK && kept ? 0 : 1;
    });
    ASSERT_NE(WaitForBox("Modal box"), static_cast<Window>(None));
    Display* probe = server_.Probe();
    auto other = testsupport::FindWindowByTitle(probe, "other window");
    ASSERT_TRUE(other);
    // Sent before the key, so the child reads it while it waits for the key.
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = *other;
    message.xclient.message_type = XInternAtom(probe, "QUINDRAL_TEST", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = 4242;
    XSendEvent(probe, *other, False, NoEventMask, &message);
    XSync(probe, False);
    ASSERT_TRUE(Xdotool(server_, {"key", "Return"}));
    EXPECT_EQ(child.Wait(), 0) << "the other window's event was lost";
}

// Under openbox the box is framed, centred and focused, and Enter answers it.
TEST_F(MessageBoxTest, WorksUnderAWindowManager) {
    server_.StartWindowManager();
    Child child(folder_, ShowBox("Under a window manager.", 16, "Managed box"));
    Window box = WaitForBox("Managed box");
    Display* probe = server_.Probe();
    EXPECT_NE(testsupport::ParentOf(probe, box), DefaultRootWindow(probe)) << "framed";
    auto geometry = testsupport::GetGeometry(probe, box);
    ASSERT_TRUE(geometry);
    // The frame's title bar moves the client down a little.
    EXPECT_LE(std::abs(geometry->x + geometry->width / 2 - 512), 8);
    EXPECT_LE(std::abs(geometry->y + geometry->height / 2 - 384), 30);
    WaitForDrawing(box);
    ASSERT_TRUE(Xdotool(server_, {"key", "Return"}));
    EXPECT_EQ(child.Wait(), platform::IDOK);
}

// A megabyte of text: the box still comes up within the screen and answers;
// stderr gets all of it.
TEST_F(MessageBoxTest, VeryLongTextIsCappedOnScreen) {
    std::string words;
    while (words.size() < (1 << 20)) {
        words += "lorem ipsum dolor sit amet\n";
    }
    const std::vector<std::string> texts = {words, std::string(1 << 20, 'W')};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        std::string title = "Long box " + std::to_string(i);
        Child child(folder_, ShowBox(texts[i], 0, title));
        Window box = WaitForBox(title);
        WaitForDrawing(box);
        auto geometry = testsupport::GetGeometry(server_.Probe(), box);
        ASSERT_TRUE(geometry);
        EXPECT_GE(geometry->x, 0);
        EXPECT_GE(geometry->y, 0);
        EXPECT_LE(geometry->x + geometry->width, 1024);
        EXPECT_LE(geometry->y + geometry->height, 768);
        ASSERT_TRUE(Xdotool(server_, {"key", "Return"}));
        EXPECT_EQ(child.Wait(), platform::IDOK);
        EXPECT_EQ(child.Stderr(), title + ": " + texts[i] + "\n");
    }
}

// Without a display the box is only its line on stderr.
TEST_F(MessageBoxTest, WithoutADisplayOnlyWritesToStderr) {
    Child child(folder_, [] { return platform::MsgBox("No screen.", 16, "Quindral"); });
    EXPECT_EQ(child.Wait(), platform::IDOK);
    EXPECT_EQ(child.Stderr(), "Quindral: No screen.\n");
}

}  // namespace
