// Real keys, clicks and mouse moves for a test's X server, through xdotool.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

class XServer;

// Runs xdotool on `server` with `arguments` (for example {"key", "F1"}) in a
// UTF-8 locale, so that it types any letter, and waits until it has ended.
// True when it ended well; otherwise a failure of the running test that
// says why, and false.
bool Xdotool(const XServer& server, const std::vector<std::string>& arguments,
             std::chrono::milliseconds timeout = std::chrono::seconds(120));

}  // namespace testsupport
