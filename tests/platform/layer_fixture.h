// The window-system layer under test against a private X server: each test
// gets its own Xvfb and a freshly initialised layer, ended with the test, so
// that a test binary runs whole in one process as well as one test per
// process; openbox on demand, and the end of the program replaced by an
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

// Ends the layer (platform::Terminate) when it goes, for tests that open the
// layer's connection themselves: declare it after the server it uses.
class LayerEnd {
public:
    LayerEnd() = default;
    ~LayerEnd();
    LayerEnd(const LayerEnd&) = delete;
    LayerEnd& operator=(const LayerEnd&) = delete;
};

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

// A server and the layer on it for one test; the layer ends when the test's
// fixture goes (after the test's own forms), then the server.
class LayerTest : public ::testing::Test {
protected:
    void SetUp() override;
    virtual LayerOptions Options() const { return {}; }

    testsupport::XServer& Server() { return *server_; }
    Display* Probe() { return server_->Probe(); }

private:
    std::unique_ptr<testsupport::XServer> server_;
    LayerEnd layerEnd_;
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
