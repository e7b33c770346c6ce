// Xvfb and openbox for the tests.
#include "tests/support/xserver.h"

#include <X11/Xatom.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace testsupport {

namespace {

// Reads the display number that Xvfb writes to -displayfd.
std::string ReadDisplayNumber(int fd) {
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, 100) > 0) {
            char buffer[32];
            ssize_t count = read(fd, buffer, sizeof buffer);
            if (count <= 0) {
                break;
            }
            text.append(buffer, static_cast<size_t>(count));
            if (text.find('\n') != std::string::npos) {
                return text.substr(0, text.find('\n'));
            }
        }
    }
    throw std::runtime_error("Xvfb did not report its display number");
}

bool HasRootProperty(Display* display, const char* name, Atom type) {
    Atom property = XInternAtom(display, name, False);
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1, False,
                                    type, &actualType, &format, &count, &after, &data) == Success &&
                 count >= 1;
    if (data != nullptr) {
        XFree(data);
    }
    return found;
}

// openbox claims the screen (_NET_SUPPORTING_WM_CHECK) before it is ready: a
// window mapped in between is never managed. It sets the work area once its
// start-up is done.
bool WindowManagerRunning(Display* display) {
    return HasRootProperty(display, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW) &&
           HasRootProperty(display, "_NET_WORKAREA", XA_CARDINAL);
}

}  // namespace

XServer::XServer(int width, int height, std::vector<std::string> extra)
    : width_(width), height_(height) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // The write end must survive into Xvfb: a child keeps the descriptors
    // that are not close-on-exec.
    fcntl(pipeEnds[0], F_SETFD, FD_CLOEXEC);
    std::vector<std::string> argv = {
        "/usr/bin/Xvfb", "-displayfd", std::to_string(pipeEnds[1]),
        "-screen",       "0",          std::to_string(width) + "x" + std::to_string(height) + "x24",
        "-dpi",          "96",         "-noreset",
        "-nolisten",     "tcp"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    server_ = std::make_unique<Process>(argv);
    close(pipeEnds[1]);
    try {
        name_ = ":" + ReadDisplayNumber(pipeEnds[0]);
    } catch (...) {
        close(pipeEnds[0]);
        throw;
    }
    close(pipeEnds[0]);
    WaitUntil([&] {
        probe_ = XOpenDisplay(name_.c_str());
        return probe_ != nullptr;
    });
    if (probe_ == nullptr) {
        throw std::runtime_error("cannot connect to Xvfb on " + name_);
    }
}

XServer::~XServer() {
    StopWindowManager();
    if (probe_ != nullptr) {
        XCloseDisplay(probe_);
    }
    // SIGTERM lets Xvfb remove its socket before it goes; the destructor
    // kills it if it has not.
    server_->Signal(SIGTERM);
    server_->WaitExit(std::chrono::seconds(5));
    server_.reset();
}

void XServer::StartWindowManager() {
    if (windowManager_) {
        return;
    }
    windowManager_ =
        std::make_unique<Process>(std::vector<std::string>{"/usr/bin/openbox", "--sm-disable"},
                                  std::map<std::string, std::string>{{"DISPLAY", name_}});
    if (!WaitUntil([&] { return WindowManagerRunning(probe_); }, std::chrono::seconds(60))) {
        throw std::runtime_error("openbox did not start: " + windowManager_->Stderr());
    }
    // Even then a map request may still be lost while openbox finishes its
    // start-up: ready once it frames a window of ours.
    bool framed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!framed && std::chrono::steady_clock::now() < deadline) {
        Window window = XCreateSimpleWindow(probe_, DefaultRootWindow(probe_), 0, 0, 1, 1, 0, 0, 0);
        XMapWindow(probe_, window);
        XSync(probe_, False);
        framed = WaitUntil(
            [&] {
                Window root = None, parent = None;
                Window* children = nullptr;
                unsigned count = 0;
                if (XQueryTree(probe_, window, &root, &parent, &children, &count) == 0) {
                    return false;
                }
                if (children != nullptr) {
                    XFree(children);
                }
                return parent != root;
            },
            std::chrono::seconds(1), std::chrono::milliseconds(10));
        XDestroyWindow(probe_, window);
        XSync(probe_, False);
    }
    if (!framed) {
        throw std::runtime_error("openbox does not manage windows: " + windowManager_->Stderr());
    }
}

void XServer::StopWindowManager() {
    if (!windowManager_) {
        return;
    }
    // SIGTERM lets openbox give its windows back before it goes.
    windowManager_->Signal(SIGTERM);
    windowManager_->WaitExit(std::chrono::seconds(3));
    windowManager_.reset();
}

void XServer::ExportDisplay() const {
    setenv("DISPLAY", name_.c_str(), 1);
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds step) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(step);
    }
}

}  // namespace testsupport
