// The program's viewer ("/S") started as a process on a test's X server, with
// a runtime folder of its own that is removed once the program has gone.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "tests/support/probe.h"
#include "tests/support/process.h"

namespace testsupport {

class XServer;

class ViewerProcess {
public:
    // `binary` is the program to start: the program itself or a test build of it.
    explicit ViewerProcess(const XServer& server, const std::string& binary = QUINDRAL_BINARY);
    ViewerProcess(const ViewerProcess&) = delete;
    ViewerProcess& operator=(const ViewerProcess&) = delete;

    Process& Program() { return program_; }
    const std::string& RuntimePath() const { return runtime_.Path(); }

    // The viewer's window once it is on the screen and `also`, when given,
    // holds for it; nullopt when it is not within `timeout`.
    std::optional<Window> WaitShown(
        std::chrono::milliseconds timeout = std::chrono::seconds(30),
        const std::function<bool(Window, const Geometry&)>& also = nullptr) const;
    // The viewer's window once it covers the whole screen.
    std::optional<Window> WaitFullScreen(std::chrono::milliseconds timeout) const;

private:
    const XServer& server_;
    TempDir runtime_;
    Process program_;
};

}  // namespace testsupport
