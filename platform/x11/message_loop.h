// The message loop, for the layer and for tests that drive it.
// Internal to the layer: nothing outside platform/ (and its tests) includes it.
#pragma once

#include <chrono>
#include <functional>

namespace platform::x11 {

// Runs the loop: waits on the X connection until the next timer is due,
// hands out the events that arrived, then fires each due timer once. Returns
// when `done` holds (checked after each turn), when no form is loaded, or
// when `timeout` has passed; true when `done` held.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// Runs the loop for a while (until no form is loaded at the latest).
void RunFor(std::chrono::milliseconds duration);

}  // namespace platform::x11
