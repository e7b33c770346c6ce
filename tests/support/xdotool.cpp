// xdotool as a child process of the test.
#include "tests/support/xdotool.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/support/process.h"
#include "tests/support/xserver.h"

namespace testsupport {

bool Xdotool(const XServer& server, const std::vector<std::string>& arguments,
             std::chrono::milliseconds timeout) {
    std::vector<std::string> argv = {"/usr/bin/xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Only DISPLAY and LC_ALL are set; every other variable of the test's environment passes to
    // xdotool as it is.
    Process xdotool(argv, {{"DISPLAY", server.DisplayName()}, {"LC_ALL", "C.UTF-8"}});
    // On timeout it returns at once; the Process destructor then kills xdotool and its process
    // group.
    if (!xdotool.WaitExit(timeout)) {
        ADD_FAILURE() << "xdotool " << arguments.front() << " did not end within "
                      << timeout.count() << " ms";
        return false;
    }
    // A run ended by a signal reads as 128 plus the signal here, so it fails too.
    if (xdotool.ExitStatus() != 0) {
        ADD_FAILURE() << "xdotool " << arguments.front() << " failed: " << xdotool.Stderr();
        return false;
    }
    return true;
}

}  // namespace testsupport
