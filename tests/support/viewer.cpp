// The viewer as a child process of the test.
#include "tests/support/viewer.h"

#include <map>
#include <vector>

#include "tests/support/xserver.h"

namespace testsupport {

// Members are built in declaration order, so `runtime_` exists before its path goes into the
// child's XDG_RUNTIME_DIR; they are destroyed in reverse, so `program_` kills the viewer before
// the folder is removed.
ViewerProcess::ViewerProcess(const XServer& server, const std::string& binary)
    : server_(server),
      program_(std::vector<std::string>{binary, "/S"},
               std::map<std::string, std::string>{{"DISPLAY", server.DisplayName()},
                                                  {"XDG_RUNTIME_DIR", runtime_.Path()}}) {}

std::optional<Window> ViewerProcess::WaitShown(
    std::chrono::milliseconds timeout,
    const std::function<bool(Window, const Geometry&)>& also) const {
    return WaitForShownCaption(server_.Probe(), timeout, also);
}

// Accepts a window only when its size equals the server's screen, for example 1024 by 768 with the
// default XServer.
std::optional<Window> ViewerProcess::WaitFullScreen(std::chrono::milliseconds timeout) const {
    return WaitShown(timeout, [&](Window, const Geometry& geometry) {
        return geometry.width == server_.Width() && geometry.height == server_.Height();
    });
}

}  // namespace testsupport
