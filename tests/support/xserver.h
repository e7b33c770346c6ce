// A private X server for one test: Xvfb on a free display number, and
// openbox on it where the window manager matters. Never touches a display of
// the machine; ends every process it starts.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace testsupport {

class XServer {
public:
    // Starts Xvfb -screen 0 WxHx24 -dpi 96 -noreset -nolisten tcp, plus any
    // extra arguments (for example "-extension", "GLX").
    explicit XServer(int width = 1024, int height = 768, std::vector<std::string> extra = {});
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N"
    const std::string& DisplayName() const { return name_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // The test's own connection: a client other than the program under test.
    Display* Probe() const { return probe_; }

    // Starts openbox and waits until it manages the screen.
    void StartWindowManager();
    void StopWindowManager();
    bool HasWindowManager() const { return windowManager_ != nullptr; }

    // Sets $DISPLAY of this process to the server, for code under test that
    // runs in the test's own process.
    void ExportDisplay() const;

private:
    int width_;
    int height_;
    std::string name_;
    std::unique_ptr<Process> server_;
    std::unique_ptr<Process> windowManager_;
    Display* probe_ = nullptr;
};

// Polls `condition` until it holds or `timeout` passes; true when it held.
// The default wait is long enough for a loaded machine and the sanitizer
// build; a condition that holds ends it at once.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(30),
               std::chrono::milliseconds step = std::chrono::milliseconds(20));

}  // namespace testsupport
