// Another X client beside the program under test: one of the helper
// programs, which prints its window's id on its own line once the window is
// on the screen.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace testsupport {

class XServer;

struct Client {
    std::unique_ptr<Process> process;
    Window window = None;  // None when it printed no id within the wait
};

// Starts `argv` on `server` and waits until it has printed its window's id.
Client StartClient(const XServer& server, std::vector<std::string> argv);

}  // namespace testsupport
