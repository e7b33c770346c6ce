// The window-system layer under test against a private X server: one Xvfb
// and one initialised layer per test process (each test runs in a process
// of its own), openbox on demand, and the end of the program replaced by an
// exception.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/xserver.h"

namespace layertest {

// What the replaced end of the program throws.
struct Ended {
    int status = 0;
};

struct LayerOptions {
    bool windowManager = false;
    // Extra arguments of Xvfb (for example "-extension", "GLX").
    std::vector<std::string> serverArguments;
    // Runs against the server before the layer connects, for example to set
    // X resources that the layer reads once.
    std::function<void(testsupport::XServer&)> beforeInitialise;
};

// Options for a screen of `dpi` dots per inch: the Xft.dpi resource, set
// before the layer connects.
LayerOptions AtXftDpi(int dpi);

// Starts the process's server and the layer the first time; later calls
// only start openbox when asked.
testsupport::XServer& StartLayer(const LayerOptions& options = {});

// Runs the layer's message loop until `condition` holds; false when it did
// not within the timeout (or no form is loaded).
bool RunUntil(const std::function<bool()>& condition,
              std::chrono::milliseconds timeout = std::chrono::seconds(30));
// Runs the layer's message loop for a while.
void RunFor(std::chrono::milliseconds duration);
// Runs the layer's message loop until the server has nothing more for the
// layer: every request so far has been handled, and every event that came
// of it has been handed out (a paint that a map or a move asked for, say).
void Settle();

// Starts tests/helpers/titled_window; returns its window id once it exists.
unsigned long StartTitledWindow(std::unique_ptr<testsupport::Process>& process,
                                const std::string& title, bool mapped);

class LayerTest : public ::testing::Test {
protected:
    void SetUp() override { server_ = &StartLayer(Options()); }
    virtual LayerOptions Options() const { return {}; }

    testsupport::XServer& Server() { return *server_; }
    Display* Probe() { return server_->Probe(); }

private:
    testsupport::XServer* server_ = nullptr;
};

// The same under openbox.
class LayerWithWindowManagerTest : public LayerTest {
protected:
    LayerOptions Options() const override {
        LayerOptions options;
        options.windowManager = true;
        return options;
    }
};

}  // namespace layertest
